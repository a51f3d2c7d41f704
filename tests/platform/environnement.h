// Variable d'environnement posée (ou retirée) le temps d'un test, puis remise.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kyv::test {

class VariablePosee {
 public:
  // `valeur` absente : la variable est retirée.
  VariablePosee(std::string nom, std::optional<std::string> valeur) : nom_(std::move(nom)) {
    if (const char* v = std::getenv(nom_.c_str())) avant_ = v;
    if (valeur)
      ::setenv(nom_.c_str(), valeur->c_str(), 1);
    else
      ::unsetenv(nom_.c_str());
  }
  ~VariablePosee() {
    if (avant_)
      ::setenv(nom_.c_str(), avant_->c_str(), 1);
    else
      ::unsetenv(nom_.c_str());
  }
  VariablePosee(const VariablePosee&) = delete;
  VariablePosee& operator=(const VariablePosee&) = delete;

 private:
  std::string nom_;
  std::optional<std::string> avant_;
};

}  // namespace kyv::test
