/*
 * Turns a caught sync failure into one localized sentence for the user. syncFailureText rethrows
 * the stored exception and matches it against the library's error types in turn. A plain
 * tessel::Error has its message compared with the core's fixed texts by textOf, and anything else
 * reads as an unspecified failure.
 */
#include "quorix_app/core/backup/sync_failure_text.h"

#include "quorix_app/l10n/l10n.h"
#include "tessel/async/with_timeout.h"
#include "tessel/error/error.h"
#include "tessel/http/http_client.h"
#include "tessel/json/fields.h"
#include "tessel/json/json.h"
#include "tessel/store/value_codec.h"
#include "tessel/sync/webdav_client.h"

namespace quorix::backup {
namespace {

using l10n::l10n;

// The core's texts for failures that have no type of their own.
constexpr std::string_view versionMismatch = "Backup version not match";
constexpr std::string_view notAnObject = "The backup is not a JSON object";
constexpr std::string_view invalidUrl = "Invalid URL";

// The two whole messages must match exactly. The URL text is matched as a prefix, so a message
// that carries more after it still matches. Any other message gets the generic text.
std::string textOf(const tessel::Error& error) {
  const std::string& message = error.message();
  if (message == versionMismatch) return l10n.syncOtherVersion();
  if (message == notAnObject) return l10n.syncUnreadable();
  if (message.starts_with(invalidUrl)) return l10n.syncInvalidUrl();
  return l10n.syncFailedOther();
}

}  // namespace

std::string syncFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const tessel::sync::WebdavError& error) {
    // Refused credentials (401, 403) get their own text. Any other status is shown by its number.
    if (error.status() == 401 || error.status() == 403) return l10n.syncLoginRefused();
    return l10n.syncServerError(std::to_string(error.status()));
  } catch (const tessel::http::ConnectionError&) {
    return l10n.syncUnreachable();
  } catch (const tessel::TimeoutError&) {
    return l10n.syncUnreachable();
  } catch (const tessel::json::ParseError&) {
    return l10n.syncUnreadable();
  } catch (const tessel::json::FieldError&) {
    return l10n.syncUnreadable();
  } catch (const tessel::store::DecodeError&) {
    return l10n.syncUnreadable();
  } catch (const tessel::Error& error) {
    return textOf(error);
  } catch (...) {
    return l10n.syncFailedOther();
  }
}

}  // namespace quorix::backup
