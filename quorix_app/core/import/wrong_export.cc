/*
 * Picks the person-facing text by which export was expected, while the base Error keeps what the
 * reader found.
 */
#include "quorix_app/core/import/wrong_export.h"

#include "quorix_app/l10n/l10n.h"

namespace quorix::import {

WrongExportError::WrongExportError(Expected expected, std::string found)
    : Error(std::move(found)), expected_(expected) {}

std::string WrongExportError::plainMessage() const {
  using l10n::l10n;
  return expected_ == Expected::nextWeb ? l10n.notNextWebExport() : l10n.notOpenAIExport();
}

}  // namespace quorix::import
