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

set(_donnees "")
set(_noms "")
set(_table "")
set(_i 0)
foreach(f ${_fichiers_web})
  file(RELATIVE_PATH nom ${_web} ${f})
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
