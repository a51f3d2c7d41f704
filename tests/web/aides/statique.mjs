// Un simple serveur de fichiers sur 127.0.0.1 : la démo sans serveur de SOLK
// (Chromium refuse les modules ES venus de file://).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.otf': 'font/otf',
  '.png': 'image/png',
};

export function serveurStatique(racine) {
  const demandes = [];
  const serveur = http.createServer((req, rep) => {
    const chemin = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    demandes.push(chemin);
    const fichier = path.join(racine, path.normalize(chemin));
    if (!fichier.startsWith(racine) || !fs.existsSync(fichier) || fs.statSync(fichier).isDirectory()) {
      rep.writeHead(404).end();
      return;
    }
    rep.writeHead(200, { 'Content-Type': TYPES[path.extname(fichier)] || 'application/octet-stream' });
    fs.createReadStream(fichier).pipe(rep);
  });
  return new Promise((resolve) =>
    serveur.listen(0, '127.0.0.1', () =>
      resolve({
        origine: `http://127.0.0.1:${serveur.address().port}`,
        demandes,
        // Les connexions gardées ouvertes par le navigateur retiendraient close().
        fermer: () =>
          new Promise((r) => {
            serveur.close(r);
            serveur.closeAllConnections();
          }),
      }),
    ),
  );
}
