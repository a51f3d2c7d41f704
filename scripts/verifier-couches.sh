#!/usr/bin/env bash
# Les couches du système : un dossier n'inclut que les siens et ceux d'en dessous.
# Lit les lignes `#include "dossier/..."` de chaque source hors tests/ et échoue,
# fichier et ligne à l'appui, sur toute inclusion qui monte ou va de côté.
# Usage : verifier-couches.sh [racine]   (par défaut, la racine du dépôt)
set -euo pipefail
racine=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# Du bas vers le haut. Les dossiers du domaine sont sur un même niveau, mais
# leurs inclusions suivent cet ordre pour ne former aucun cycle.
couches=(core platform server tiktok lives overlays games shell rules app)

rang() {
  local i
  for i in "${!couches[@]}"; do
    [ "${couches[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

fautes=0
for dossier in "${couches[@]}"; do
  [ -d "$racine/$dossier" ] || continue
  r=$(rang "$dossier")
  while IFS= read -r ligne; do
    fichier=${ligne%%:*}
    reste=${ligne#*:}
    num=${reste%%:*}
    cible=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"${reste#*:}")
    rc=$(rang "$cible")
    [ "$rc" -lt 0 ] && continue  # pas un dossier du système
    if [ "$rc" -gt "$r" ]; then
      echo "${fichier#"$racine"/}:$num: $dossier/ inclut $cible/, qui est au-dessus" >&2
      fautes=$((fautes + 1))
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$racine/$dossier" \
             --include='*.h' --include='*.cpp' --include='*.S' || true)
done

if [ "$fautes" -gt 0 ]; then
  echo "couches : $fautes inclusion(s) hors de l'ordre ${couches[*]}" >&2
  exit 1
fi
echo "couches : ordre respecté (${couches[*]})"
