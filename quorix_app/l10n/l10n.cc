/*
 * Defines the shared table, starting with the English locale.
 */
#include "quorix_app/l10n/l10n.h"

namespace quorix::l10n {

AppLocalizations l10n(tessel::l10n::SupportedLocale::en);

}  // namespace quorix::l10n
