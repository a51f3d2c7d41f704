#!/usr/bin/env bash
# Installe les paquets Debian dont la construction a besoin ; ne fait rien quand tout est là.
set -euo pipefail

paquets=(
  g++ cmake make pkg-config
  nlohmann-json3-dev
  libssl-dev
  libicu-dev
  libboost1.81-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)

manquants=()
for p in "${paquets[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    manquants+=("$p")
  fi
done
[ ${#manquants[@]} -eq 0 ] && exit 0

echo "Installation de : ${manquants[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${manquants[@]}"
