#!/usr/bin/env bash
# Installe les paquets Debian dont la construction a besoin ; ne fait rien quand tout est là.
set -euo pipefail

paquets=(
  g++ cmake make pkg-config
  nlohmann-json3-dev
  libssl-dev
  libminizip-dev zlib1g-dev
  libicu-dev
  libpcre2-dev
  libboost1.81-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-mixer-dev
  espeak-ng
  libx11-dev libxtst-dev
  libwebkit2gtk-4.1-dev
  xvfb xauth
  libayatana-appindicator3-dev dbus trayer
  fonts-inter
  locales
)
# Le faux moteur des jeux des tests tourne sous Node.js : celui de Debian quand il manque.
command -v node >/dev/null 2>&1 || paquets+=(nodejs)

manquants=()
for p in "${paquets[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    manquants+=("$p")
  fi
done
# Tests des pages : node, npm et Chromium de Debian, chacun seulement s'il
# manque (un node déjà là, d'où qu'il vienne, est gardé avec son npm).
command -v node >/dev/null || manquants+=(nodejs)
command -v npm >/dev/null || manquants+=(npm)
command -v chromium >/dev/null || manquants+=(chromium)
# Pour refaire les films et sons des overlays (scripts/fabriquer-anims.mjs),
# seulement sur demande : la construction prend les fichiers commités.
if [ "${1:-}" = "--anims" ]; then command -v ffmpeg >/dev/null || manquants+=(ffmpeg); fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

if [ ${#manquants[@]} -gt 0 ]; then
  echo "Installation de : ${manquants[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${manquants[@]}"
fi

# Les tests vérifient que les nombres ne dépendent pas d'une locale française.
if ! locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
  $sudo localedef -i fr_FR -f UTF-8 fr_FR.UTF-8 || true
fi
