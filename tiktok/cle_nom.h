// Clé de nom d'un cadeau : ce qui reste d'un nom tapé en français, en anglais,
// avec accents, une autre casse ou un préfixe de région, pour que tous ces noms
// trouvent le même cadeau. Le catalogue, la comparaison des cadeaux et les
// spectateurs VIP ne comparent les noms de cadeaux que par elle. Fonction pure.
#pragma once

#include <string>
#include <string_view>

namespace kyv {

// Rognée, en minuscules, sans un préfixe "eu ", puis "uk ", puis "us " (chacun
// une fois), les 23 lettres accentuées de sa table ramenées à leur lettre, puis
// seulement a à z et 0 à 9 ; peut être vide.
std::string cleNom(std::string_view nom);

}  // namespace kyv
