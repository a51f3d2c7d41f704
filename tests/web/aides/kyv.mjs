// Le vrai `kyv --serveur` pour un fichier de tests web : dossier temporaire
// neuf (KYV_DOSSIER), port libre (KYV_PORT), sans icône ni TikTok, HOME et
// dossiers XDG dans le dossier du test, et KYV_WEB sur une copie de web/ avec
// ce qu'ajoute tests/web/arbre (widget sonde, page parente) et les polices du
// paquet fonts-inter.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ICI = path.dirname(fileURLToPath(import.meta.url));
export const DEPOT = path.resolve(ICI, '../../..');
const POLICES = process.env.KYV_POLICES || '/usr/share/fonts/opentype/inter';

export function binaireKYV() {
  return process.env.KYV_BINAIRE || path.join(DEPOT, 'build-test/kyv');
}

// Dossier des captures d'écran : dans la construction, jamais dans le dépôt.
export function dossierCaptures() {
  const d = process.env.KYV_CAPTURES || path.join(path.dirname(binaireKYV()), 'captures-web');
  fs.mkdirSync(d, { recursive: true });
  return d;
}

// Au hasard sous la plage éphémère du noyau (32768 et plus), comme les tests
// C++ : un port rendu par listen(0) peut être repris par une connexion sortante.
export async function portLibre() {
  for (let essai = 0; essai < 200; essai++) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    const libre = await new Promise((resolve) => {
      const s = net.createServer();
      s.unref();
      s.once('error', () => resolve(false));
      s.listen(port, '127.0.0.1', () => s.close(() => resolve(true)));
    });
    if (libre) return port;
  }
  throw new Error('aucun port libre');
}

// Copie de web/ servie par KYV_WEB, avec ce que les tests ajoutent.
export function copierArbreWeb(destination) {
  fs.cpSync(path.join(DEPOT, 'web'), destination, { recursive: true });
  fs.cpSync(path.join(ICI, '../arbre'), destination, { recursive: true });
  const css = fs.readFileSync(path.join(DEPOT, 'web/polices/polices.css'), 'utf8');
  for (const [, nom] of css.matchAll(/\/polices\/([A-Za-z0-9-]+\.otf)/g)) {
    const source = path.join(POLICES, nom);
    if (fs.existsSync(source)) fs.copyFileSync(source, path.join(destination, 'polices', nom));
  }
  return destination;
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

export class ServeurKYV {
  // fichiers : {nom: contenu} posés dans le dossier de données avant le lancement
  // (un objet est écrit en JSON).
  // web : false pour servir l'arbre embarqué dans l'exécutable.
  static async lancer({ fichiers = {}, variables = {}, web = true } = {}) {
    const s = new ServeurKYV();
    await s.#demarrer(fichiers, variables, web);
    return s;
  }

  async #demarrer(fichiers, variables, web) {
    this.base = fs.mkdtempSync(path.join(os.tmpdir(), 'kyv-web-'));
    const dans = (n) => path.join(this.base, n);
    this.racine = dans('kyv');
    this.donnees = path.join(this.racine, 'donnees');
    fs.mkdirSync(this.donnees, { recursive: true });
    for (const d of ['maison/config', 'maison/partage', 'run']) fs.mkdirSync(dans(d), { recursive: true });
    fs.chmodSync(dans('run'), 0o700);
    for (const [nom, contenu] of Object.entries(fichiers)) {
      const p = path.join(this.donnees, nom);
      fs.mkdirSync(path.dirname(p), { recursive: true });
      fs.writeFileSync(p, typeof contenu === 'string' ? contenu : JSON.stringify(contenu));
    }
    this.web = web ? copierArbreWeb(dans('web')) : '';
    this.port = await portLibre();
    const env = {};
    // Les variables du test l'emportent sur celles du lanceur.
    for (const [k, v] of Object.entries(process.env)) if (!/^(KYV_|XDG_|HOME$)/.test(k)) env[k] = v;
    Object.assign(env, {
      KYV_DOSSIER: this.racine,
      KYV_PORT: String(this.port),
      KYV_SANS_ICONE: '1',
      KYV_SANS_TIKTOK: '1',
      ...(this.web ? { KYV_WEB: this.web } : {}),
      HOME: dans('maison'),
      XDG_CONFIG_HOME: dans('maison/config'),
      XDG_DATA_HOME: dans('maison/partage'),
      XDG_RUNTIME_DIR: dans('run'),
      ...variables,
    });
    this.env = env;
    await this.#lancer();
  }

  async #lancer() {
    const sortie = fs.openSync(path.join(this.base, 'sortie.txt'), 'a');
    this.processus = spawn(binaireKYV(), ['--serveur'], { env: this.env, stdio: ['ignore', sortie, sortie] });
    fs.closeSync(sortie);
    this.fin = new Promise((r) => this.processus.once('exit', (code, signal) => r(signal ? 128 + os.constants.signals[signal] : code)));
    await this.#attendrePret();
    this.jeton = fs.readFileSync(path.join(this.donnees, 'jeton-local.txt'), 'utf8').trim();
  }

  // Arrêt propre puis relance sur le même port et le même dossier (nouveau jeton).
  async redemarrer() {
    this.processus.kill('SIGTERM');
    await this.fin;
    await this.#lancer();
  }

  // Un processus à part : attente réelle par petits pas, bornée.
  async #attendrePret(delaiMs = 60000) {
    let termine = false;
    this.fin.then(() => (termine = true));
    const limite = Date.now() + delaiMs;
    while (!termine && Date.now() < limite) {
      try {
        const r = await fetch(`${this.origine}/api/ping`);
        if (r.ok) return;
      } catch {
        /* pas encore à l'écoute */
      }
      await pause(25);
    }
    throw new Error(`kyv ne répond pas :\n${this.sortie()}`);
  }

  get origine() {
    return `http://127.0.0.1:${this.port}`;
  }

  sortie() {
    try {
      return fs.readFileSync(path.join(this.base, 'sortie.txt'), 'utf8');
    } catch {
      return '';
    }
  }

  // Appel de l'API comme la page de l'application (jeton du démarrage).
  async api(methode, chemin, corps) {
    const r = await fetch(this.origine + chemin, {
      method: methode,
      headers: { 'X-KYV-Jeton': this.jeton, ...(corps !== undefined ? { 'Content-Type': 'application/json' } : {}) },
      body: corps === undefined ? undefined : JSON.stringify(corps),
    });
    const texte = await r.text();
    let json = null;
    try {
      json = JSON.parse(texte);
    } catch {
      json = null;
    }
    return { statut: r.status, json, texte };
  }

  async arreter() {
    if (this.processus.exitCode === null && this.processus.signalCode === null) {
      this.processus.kill('SIGTERM');
      const fini = await Promise.race([this.fin, pause(10000).then(() => null)]);
      if (fini === null) {
        this.processus.kill('SIGKILL');
        await this.fin;
      }
    }
    fs.rmSync(this.base, { recursive: true, force: true });
  }
}

// Un overlay et un écran tels que le magasin les lit (overlays.json, ecrans.json).
export function overlay(id, type, champs = {}) {
  return { id, type, nom: champs.nom ?? id, skin: '', config: {}, etat: { valeurs: {}, minuteurs: {} }, cree: 1, maj: 1, ...champs };
}
