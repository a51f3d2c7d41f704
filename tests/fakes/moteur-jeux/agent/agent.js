// Faux agent : se relie au serveur par une connexion montante et la garde ouverte.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const adresse = new URL(process.env.QVN_SERVER_URL || 'ws://127.0.0.1:8099/ws/agent');
const dossierDonnees = process.env.QVN_DATA_DIR || path.join(__dirname, '..', 'server', 'data');
try {
  fs.writeFileSync(path.join(dossierDonnees, 'environnement-agent.json'), JSON.stringify(process.env));
  fs.writeFileSync(path.join(dossierDonnees, 'pid-agent.txt'), String(process.pid));
} catch (e) {}

function relier() {
  const req = http.request({ host: adresse.hostname, port: adresse.port, path: adresse.pathname,
                             headers: { Connection: 'Upgrade', Upgrade: 'websocket',
                                        'X-Agent': process.env.QVN_AGENT_NAME || '' } });
  req.on('upgrade', (res, socket) => {
    socket.on('close', () => setTimeout(relier, 500));
    socket.on('error', () => {});
  });
  req.on('error', () => setTimeout(relier, 500));
  req.end();
}
console.log('faux agent : ' + (process.env.QVN_AGENT_NAME || ''));
relier();
