// Faux TikTok LIVE Studio des tests de bout en bout : un programme qui tourne
// jusqu'à ce qu'on le tue, copié sous le nom "TikTok LIVE Studio.exe".
#include <unistd.h>

int main() {
  for (;;) ::pause();
}
