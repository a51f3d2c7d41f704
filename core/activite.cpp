#include "core/activite.h"

#include <atomic>

#include "core/horloge.h"

namespace kyv {

namespace {
std::atomic<int64_t> activite{0};
}

void marquerActivite() { activite.store(maintenant(), std::memory_order_relaxed); }
void marquerActivite(int64_t ms) { activite.store(ms, std::memory_order_relaxed); }
int64_t derniereActivite() { return activite.load(std::memory_order_relaxed); }

}  // namespace kyv
