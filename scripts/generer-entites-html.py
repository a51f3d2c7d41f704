#!/usr/bin/python3
# Écrit core/entites_html_table.cpp : les références nommées de HTML5, avec ou
# sans ";" final comme la norme les donne, triées par nom pour une recherche
# dichotomique. Source : html.entities.html5 du python3 de Debian.
# Usage : scripts/generer-entites-html.py > core/entites_html_table.cpp
import html.entities


def octets(texte):
    # Octal sur trois chiffres : aucun caractère qui suit ne peut s'y coller.
    return "".join("\\%03o" % o for o in texte.encode("utf-8"))


noms = sorted(html.entities.html5, key=lambda n: n.encode("ascii"))
print("// Généré par scripts/generer-entites-html.py depuis html.entities.html5 : ne pas modifier.")
print('#include "core/entites_html.h"')
print()
print("// clang-format off")
print("namespace kyv {")
print()
print("const EntiteHTML entitesHTML[] = {")
for nom in noms:
    print('    {"%s", "%s"},' % (nom, octets(html.entities.html5[nom])))
print("};")
print()
print("// clang-format on")
print()
print("const size_t nombreEntitesHTML = sizeof entitesHTML / sizeof entitesHTML[0];")
print()
print("}  // namespace kyv")
