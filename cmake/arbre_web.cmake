# Embarque web/ dans l'exécutable : un fichier assembleur généré, un .incbin
# par fichier, et la table kyv_arbre_web (nom, début, taille) terminée par une
# entrée nulle, que lit server/arbre_web.cpp. CMake seul, sans autre outil.
#
# Sortie : KYV_ARBRE_WEB_SOURCE, le .S à ajouter à kyvlib.

enable_language(ASM)

set(_web ${PROJECT_SOURCE_DIR}/web)
# CONFIGURE_DEPENDS : un fichier ajouté ou retiré relance la génération.
file(GLOB_RECURSE _fichiers_web LIST_DIRECTORIES false CONFIGURE_DEPENDS ${_web}/*)
list(SORT _fichiers_web)

# Texte d'une chaîne assembleur entre guillemets.
function(_kyv_chaine_asm sortie texte)
  string(REPLACE "\\" "\\\\" texte "${texte}")
  string(REPLACE "\"" "\\\"" texte "${texte}")
  set(${sortie} "\"${texte}\"" PARENT_SCOPE)
endfunction()

# Les fichiers de l'arbre : (nom dans l'arbre, chemin sur le disque).
set(_entrees "")
foreach(f ${_fichiers_web})
  file(RELATIVE_PATH nom ${_web} ${f})
  list(APPEND _entrees "${nom}|${f}")
endforeach()

# Les polices nommées par polices/polices.css viennent du paquet Debian
# fonts-inter (rien n'est téléchargé), avec sa licence à côté.
set(KYV_POLICES "/usr/share/fonts/opentype/inter" CACHE PATH "Dossier des fichiers Inter (fonts-inter)")
set(KYV_POLICES_LICENCE "/usr/share/doc/fonts-inter/copyright" CACHE FILEPATH "Licence des polices Inter")
file(READ ${_web}/polices/polices.css _css_polices)
# Une police ajoutée à la feuille relance la configuration.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_web}/polices/polices.css)
string(REGEX MATCHALL "/polices/[A-Za-z0-9-]+\\.otf" _polices "${_css_polices}")
list(REMOVE_DUPLICATES _polices)
foreach(p ${_polices})
  get_filename_component(nom ${p} NAME)
  if(NOT EXISTS ${KYV_POLICES}/${nom})
    message(FATAL_ERROR "Police ${nom} absente de ${KYV_POLICES} : installer fonts-inter (scripts/installer-dependances.sh)")
  endif()
  list(APPEND _entrees "polices/${nom}|${KYV_POLICES}/${nom}")
  list(APPEND _fichiers_web ${KYV_POLICES}/${nom})
endforeach()
if(NOT EXISTS ${KYV_POLICES_LICENCE})
  message(FATAL_ERROR "Licence des polices absente : installer fonts-inter (scripts/installer-dependances.sh)")
endif()
list(APPEND _entrees "polices/inter-licence.txt|${KYV_POLICES_LICENCE}")
list(APPEND _fichiers_web ${KYV_POLICES_LICENCE})
list(SORT _entrees)

set(_donnees "")
set(_noms "")
set(_table "")
set(_i 0)
foreach(e ${_entrees})
  string(FIND "${e}" "|" _barre)
  string(SUBSTRING "${e}" 0 ${_barre} nom)
  math(EXPR _apres "${_barre} + 1")
  string(SUBSTRING "${e}" ${_apres} -1 f)
  _kyv_chaine_asm(chemin_asm "${f}")
  _kyv_chaine_asm(nom_asm "${nom}")
  string(APPEND _donnees
    "  .balign 16\nkyv_web_${_i}:\n  .incbin ${chemin_asm}\nkyv_web_${_i}_fin:\n  .byte 0\n")
  string(APPEND _noms "kyv_web_nom_${_i}:\n  .asciz ${nom_asm}\n")
  string(APPEND _table "  .quad kyv_web_nom_${_i}, kyv_web_${_i}, kyv_web_${_i}_fin - kyv_web_${_i}\n")
  math(EXPR _i "${_i} + 1")
endforeach()

set(_contenu "/* Généré par cmake/arbre_web.cmake : ne pas modifier. */
#if defined(_WIN32)
  .section .rdata,\"dr\"
#else
  .section .rodata
#endif
${_donnees}${_noms}
#if defined(_WIN32)
  .data
#else
  .section .data.rel.ro,\"aw\"
#endif
  .balign 8
  .globl kyv_arbre_web
kyv_arbre_web:
${_table}  .quad 0, 0, 0
#if defined(__linux__) && defined(__ELF__)
  .section .note.GNU-stack,\"\",%progbits
#endif
")

# Réécrit seulement si le contenu change, pour ne pas tout reconstruire à
# chaque configuration.
set(KYV_ARBRE_WEB_SOURCE ${CMAKE_BINARY_DIR}/generated/arbre_web.S)
file(WRITE ${KYV_ARBRE_WEB_SOURCE}.tmp "${_contenu}")
file(COPY_FILE ${KYV_ARBRE_WEB_SOURCE}.tmp ${KYV_ARBRE_WEB_SOURCE} ONLY_IF_DIFFERENT)
file(REMOVE ${KYV_ARBRE_WEB_SOURCE}.tmp)

# .incbin échappe au suivi des dépendances du compilateur : un fichier web
# modifié doit tout de même réassembler la table.
set_source_files_properties(${KYV_ARBRE_WEB_SOURCE} PROPERTIES OBJECT_DEPENDS "${_fichiers_web}")
