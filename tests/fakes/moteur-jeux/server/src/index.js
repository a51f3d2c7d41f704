// Faux serveur du moteur des jeux : répond aux appels que SOLK fait, sur PORT.
// Réglages d'essai dans le fichier de contrôle (KYV_FAUX_CONTROLE, sinon
// ../controle.json à côté du dossier server) : "eteint", "lent" (ms), "jeuxVides",
// "refuserHooks" (401), "erreur" / "erreurFr" (texte rendu en 400).
// Chaque requête et l'environnement sont notés dans le dossier de données.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const port = Number(process.env.PORT || 8099);
const dossierDonnees = process.env.QVN_DATA_DIR || path.join(__dirname, '..', 'data');
const racine = path.join(__dirname, '..', '..');
const fichierControle = process.env.KYV_FAUX_CONTROLE || path.join(racine, 'controle.json');
const fichierNotes = path.join(dossierDonnees, 'requetes.jsonl');

function lireJSON(f, defaut) {
  try { return JSON.parse(fs.readFileSync(f, 'utf8')); } catch (e) { return defaut; }
}
function controle() { return lireJSON(fichierControle, {}); }
function noter(obj) {
  try { fs.appendFileSync(fichierNotes, JSON.stringify(obj) + '\n'); } catch (e) {}
}

fs.mkdirSync(dossierDonnees, { recursive: true });
fs.writeFileSync(path.join(dossierDonnees, 'environnement.json'), JSON.stringify(process.env));
fs.writeFileSync(path.join(dossierDonnees, 'pid-serveur.txt'), String(process.pid));
console.log('faux moteur : port ' + port);

let agents = 0;
const secrets = lireJSON(path.join(dossierDonnees, 'secrets.json'), {});
const cle = process.env.QVN_WEBHOOK_KEY || secrets.webhookKeyRegeneree || secrets.webhookKey || 'cle-factice';

function repondre(res, statut, corps) {
  res.writeHead(statut, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(corps));
}

const serveur = http.createServer((req, res) => {
  let morceaux = [];
  req.on('data', (m) => morceaux.push(m));
  req.on('end', () => {
    const c = controle();
    const corps = Buffer.concat(morceaux).toString('utf8');
    noter({ methode: req.method, url: req.url, corps, ts: Date.now() });
    const traiter = () => {
      if (c.eteint) { req.socket.destroy(); return; }
      const url = new URL(req.url, 'http://127.0.0.1');
      if (url.pathname === '/api/health') return repondre(res, 200, { ok: true });
      if (url.pathname === '/api/state') {
        const jeux = c.jeuxVides ? [] : lireJSON(path.join(dossierDonnees, 'games.json'), { games: [] }).games;
        return repondre(res, 200, { games: jeux, server: { webhookKey: cle }, system: { jeux: {} },
                                    agents: Array.from({ length: agents }, (_, i) => ({ id: 'a' + i })) });
      }
      if (url.pathname.startsWith('/hook/')) {
        if (c.refuserHooks || url.searchParams.get('key') !== cle) return repondre(res, 401, { error: 'clé' });
        return repondre(res, 200, { ok: true });
      }
      if (c.erreur) return repondre(res, 400, { error: c.erreur });
      if (c.erreurFr) return repondre(res, 400, { erreur: c.erreurFr });
      if (req.method !== 'GET') return repondre(res, 200, { ok: true, recu: corps ? JSON.parse(corps) : null });
      res.writeHead(404); res.end('404 page not found');
    };
    if (c.lent) setTimeout(traiter, c.lent); else traiter();
  });
});

// L'agent se signale par une connexion montante sur /ws/agent : elle compte tant qu'elle reste ouverte.
serveur.on('upgrade', (req, socket) => {
  if (!req.url.startsWith('/ws/agent')) { socket.destroy(); return; }
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n');
  agents++;
  noter({ methode: 'AGENT', url: req.url, nom: req.headers['x-agent'] || '', ts: Date.now() });
  socket.on('close', () => { agents--; });
  socket.on('error', () => {});
});

serveur.listen(port, '127.0.0.1');
