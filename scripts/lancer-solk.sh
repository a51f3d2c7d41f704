#!/usr/bin/env bash
# make run : SOLK comme le lance un streamer (le serveur de fond s'il ne tourne
# pas, puis la page de l'application), puis son journal au fil de l'eau jusqu'à
# Ctrl-C, qui arrête le serveur comme `kyv --quitter` et attend qu'il soit parti.
set -uo pipefail
kyv=$(realpath "${1:-build/kyv}")

# Le dossier de données de cet utilisateur, comme le programme le choisit.
if [ -n "${KYV_DOSSIER:-}" ]; then
  racine=$KYV_DOSSIER
else
  racine=${LOCALAPPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}/KYV
fi
journal=$racine/donnees/kyv.log

suivi=
arreter() {
  trap - INT TERM
  [ -n "$suivi" ] && kill "$suivi" 2>/dev/null
  "$kyv" --quitter
  exit 0
}
# Posé avant le lancement : un Ctrl-C pendant le démarrage arrête aussi le serveur.
trap arreter INT TERM

"$kyv" || exit $?
echo "Données : $racine/donnees — Ctrl-C arrête SOLK."

# Le journal tel qu'il grandit (tail -F le suit aussi quand il change de fichier).
tail -n 0 -F "$journal" 2>/dev/null &
suivi=$!
wait "$suivi"
arreter
