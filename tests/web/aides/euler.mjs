// Faux Euler Stream et fausse recherche de salle de TikTok sur 127.0.0.1, pour
// les tests de pages qui ont besoin d'un live en cours : le forfait répond à
// la clé CLE, la salle est en direct, et le flux WebSocket envoie d'abord
// l'info de la salle puis les trames que le test pousse (`envoyer`).
import crypto from 'node:crypto';
import http from 'node:http';

export const CLE = 'cle-euler-de-test-0123456789';
const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

function trameTexte(texte) {
  const corps = Buffer.from(texte);
  const n = corps.length;
  const tete = n < 126 ? Buffer.from([0x81, n]) : n < 65536 ? Buffer.from([0x81, 126, n >> 8, n & 255]) : Buffer.concat([Buffer.from([0x81, 127]), (() => {
    const b = Buffer.alloc(8);
    b.writeBigUInt64BE(BigInt(n));
    return b;
  })()]);
  return Buffer.concat([tete, corps]);
}

export class FauxEuler {
  static async lancer({ spectateurs = 12, abonnes = 0 } = {}) {
    const f = new FauxEuler();
    f.spectateurs = spectateurs;
    f.abonnes = abonnes;
    f.clients = new Set();
    f.numero = 0;
    f.attentes = [];
    f.serveur = http.createServer((req, rep) => f.#http(req, rep));
    f.serveur.on('upgrade', (req, socket) => f.#accueillir(req, socket));
    await new Promise((r) => f.serveur.listen(0, '127.0.0.1', r));
    f.port = f.serveur.address().port;
    return f;
  }

  #http(req, rep) {
    const u = new URL(req.url, 'http://x');
    const json = (statut, corps) => {
      rep.writeHead(statut, { 'Content-Type': 'application/json' });
      rep.end(JSON.stringify(corps));
    };
    if (u.pathname === '/api-live/user/room/') return json(200, { data: { user: { status: 2 } } });
    if (u.pathname === '/accounts/me/rate_limits') {
      if (u.searchParams.get('apiKey') !== CLE) return json(401, { message: 'bad key' });
      const l = { max: 1000, remaining: 900, reset_at: '2099-01-01T00:00:00Z' };
      return json(200, { day: l, hour: l, minute: l });
    }
    if (u.pathname.startsWith('/@')) {
      rep.writeHead(this.abonnes ? 200 : 404, { 'Content-Type': 'text/html' });
      return rep.end(this.abonnes ? `<script>{"followerCount": ${this.abonnes}}</script>` : '?');
    }
    json(404, {});
  }

  #accueillir(req, socket) {
    const accept = crypto.createHash('sha1').update(String(req.headers['sec-websocket-key']) + GUID).digest('base64');
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
    socket.on('error', () => {});
    socket.on('data', () => {});
    socket.on('close', () => this.clients.delete(socket));
    this.clients.add(socket);
    socket.write(trameTexte(JSON.stringify({ type: 'roomInfo', data: { roomId: 'R77', status: 2, user_count: this.spectateurs } })));
    for (const a of this.attentes.splice(0)) a();
  }

  // Attend qu'un client (le serveur kyv) soit branché au flux.
  branche() {
    return this.clients.size ? Promise.resolve() : new Promise((r) => this.attentes.push(r));
  }

  // Pousse une trame Webcast à tous les clients ; rend son msgId.
  envoyer(type, data) {
    const msgId = 'm' + ++this.numero;
    const t = trameTexte(JSON.stringify({ type, data: { ...data, common: { msgId, roomId: 'R77', ...(data.common || {}) } } }));
    for (const c of this.clients) c.write(t);
    return msgId;
  }

  // Variables d'un kyv qui suit ce faux live.
  variables() {
    const base = `http://127.0.0.1:${this.port}`;
    return {
      KYV_EULER_URL: `ws://127.0.0.1:${this.port}/flux`,
      KYV_EULER_API_URL: base,
      KYV_TIKTOK_URL: base + '/api-live/user/room/',
      KYV_ABONNES_URL: base + '/@lina',
    };
  }

  async arreter() {
    for (const c of this.clients) c.destroy();
    await new Promise((r) => this.serveur.close(r));
  }
}

export const utilisateur = (id, unique, nick = unique) => ({ userId: id, uniqueId: unique, nickname: nick });

export const cadeau = (user, { id = 5655, nom = 'Rose', diamants = 1, compte = 1, groupe = '', serie = false, fin = false } = {}) => ({
  user,
  repeatCount: compte,
  ...(groupe ? { groupId: groupe } : {}),
  ...(fin ? { repeatEnd: true } : {}),
  gift: { id, name: nom, diamond_count: diamants, ...(serie ? { giftType: 1 } : {}) },
});

// Branche kyv au faux live (pseudo et clé, comme la page de connexion) et
// attend que le live soit ouvert.
export async function brancher(serveur, euler) {
  const r = await serveur.api('POST', '/api/connexion', { pseudo: '@lina', cle: CLE });
  if (r.statut !== 200) throw new Error('connexion refusée : ' + r.texte);
  await euler.branche();
  const limite = Date.now() + 15000;
  for (;;) {
    const m = await serveur.api('GET', '/api/monlive');
    if (m.json?.enDirect) return m.json;
    if (Date.now() > limite) throw new Error('le live ne démarre pas : ' + m.texte);
    await new Promise((r) => setTimeout(r, 50));
  }
}
