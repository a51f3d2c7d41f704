#!/usr/bin/env bash
# La vérification des couches sur un petit arbre : une inclusion qui monte ou va
# de côté est nommée avec son fichier et sa ligne ; l'arbre en ordre passe.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/verifier-couches.sh"
arbre=$(mktemp -d)
trap 'rm -rf "$arbre"' EXIT
echec() { echo "ÉCHEC : $*" >&2; exit 1; }

mkdir -p "$arbre"/{core,server,tiktok,lives,rules,app}
printf '#include <string>\n#include "core/json.h"\n' >"$arbre/core/hub.h"
printf '#include "core/hub.h"\n#include "boost/beast.hpp"\n' >"$arbre/server/flux.cpp"
printf '#include "tiktok/catalogue.h"\n#include "server/flux.h"\n' >"$arbre/lives/store.cpp"
printf '#include "lives/store.h"\n#include "tiktok/connexion.h"\n' >"$arbre/rules/moteur.cpp"
printf '#include "rules/moteur.h"\n' >"$arbre/app/systeme.cpp"
bash "$script" "$arbre" >/dev/null || echec "l'arbre en ordre est refusé"

# Vers le haut : core/ inclut app/.
printf '#include "core/json.h"\n  #include "app/systeme.h"\n' >"$arbre/core/evt.cpp"
if sortie=$(bash "$script" "$arbre" 2>&1); then echec "une inclusion vers le haut passe"; fi
grep -q '^core/evt.cpp:2: core/ inclut app/' <<<"$sortie" || echec "fichier et ligne absents : $sortie"
rm "$arbre/core/evt.cpp"

# De côté : tiktok/ inclut lives/, qui est au-dessus dans l'ordre du domaine.
printf '#include "lives/store.h"\n' >"$arbre/tiktok/connexion.h"
if sortie=$(bash "$script" "$arbre" 2>&1); then echec "une inclusion de côté passe"; fi
grep -q '^tiktok/connexion.h:1: tiktok/ inclut lives/' <<<"$sortie" || echec "fichier et ligne absents : $sortie"
echo "verifier-couches : ok"
