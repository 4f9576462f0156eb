/*
 * Keeps one process-wide table, English on first use; setLibL10n overwrites it in place, so
 * references returned by current() stay valid.
 */
#include "tessel/l10n/lib_l10n.h"

namespace tessel::l10n {
namespace {

LibLocalizations& currentTable() {
  static LibLocalizations table(SupportedLocale::en);
  return table;
}

}  // namespace

const LibLocalizations& LibL10n::current() { return currentTable(); }

void LibL10n::setLibL10n(const LibLocalizations* found) {
  currentTable() = found ? *found : LibLocalizations(SupportedLocale::en);
}

}  // namespace tessel::l10n
