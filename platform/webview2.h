// Pièces pures du futur back end Windows (WebView2) : l'identifiant d'interface
// lu depuis son texte et la couleur de fond passée par valeur. Sous Linux, la
// vue WebKitGTK n'en a pas besoin ; elles sont ici, testées, pour ce back end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kyv::plateforme {

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  std::array<uint8_t, 8> Data4{};
  bool operator==(const GUID&) const = default;
};

// 32 chiffres hexadécimaux, 36 caractères avec "-" aux positions 8, 13, 18 et
// 23, ou ces 36 entre accolades ; rien pour toute autre forme.
std::optional<GUID> lireGUID(std::string_view texte);

// L'interface ICoreWebView2Controller2, la seule que le système lit.
inline constexpr std::string_view iidController2 = "{c979903e-d4ca-4228-92eb-47ee3fa96eab}";

struct COREWEBVIEW2_COLOR {
  uint8_t A = 0, R = 0, G = 0, B = 0;
  bool operator==(const COREWEBVIEW2_COLOR&) const = default;
};

// Un mot de 32 bits, A dans l'octet bas puis R, G, et B dans l'octet haut.
constexpr uint32_t emballerCouleur(COREWEBVIEW2_COLOR c) {
  return uint32_t(c.A) | uint32_t(c.R) << 8 | uint32_t(c.G) << 16 | uint32_t(c.B) << 24;
}
constexpr COREWEBVIEW2_COLOR deballerCouleur(uint32_t mot) {
  return {uint8_t(mot), uint8_t(mot >> 8), uint8_t(mot >> 16), uint8_t(mot >> 24)};
}

}  // namespace kyv::plateforme
