/*
 * Seals and opens box entries with AES-256-GCM and derives row ids, using two keys the constructor
 * derives from the one box key with HMAC-SHA256. Sealing and opening share per-thread cipher
 * contexts that keep the key schedule, so each call only sets a nonce; row ids use a per-thread
 * HMAC context. A sealed value is the nonce, then the ciphertext, then the tag, bound to
 * associated data built from the box name and row id, with a distinct suffix for summaries.
 */
#include "tessel/store/box_cipher.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "tessel/error/error.h"

namespace tessel::store {
namespace {

// A sealed value is a 12-byte nonce, a ciphertext as long as the plain text and a 16-byte tag, so
// 100 plain bytes seal to 128.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Row ids keep only the first 16 of the 32 HMAC-SHA256 bytes.
constexpr size_t kRowIdSize = 16;

// Looking algorithms up and creating contexts costs more than sealing a small entry, so
// each thread keeps its own contexts and the algorithms are fetched once.
const EVP_CIPHER* gcm() {
  // Fetched once per process; when the fetch fails the static stays null and every call throws.
  static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  if (!cipher) throw Error("AES-256-GCM is not available");
  return cipher;
}

// This thread's context for sealing (or opening) under `key`; the key schedule is kept
// between calls, so each entry only sets its nonce.
EVP_CIPHER_CTX* threadCipherContext(bool sealing, const BoxCipher::Key& key) {
  struct Keyed {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context{EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free};
    std::optional<BoxCipher::Key> key;
  };
  thread_local Keyed contexts[2];
  // Slot 1 serves sealing and slot 0 opening, because a context is initialised for one direction.
  Keyed& keyed = contexts[sealing];
  if (!keyed.context) throw Error("Failed to create a cipher context");
  // The key is set only when it differs from the one this slot last used; later calls pass a null
  // key and reuse the schedule.
  if (keyed.key != key) {
    const int ok =
        sealing ? EVP_EncryptInit_ex2(keyed.context.get(), gcm(), key.data(), nullptr, nullptr)
                : EVP_DecryptInit_ex2(keyed.context.get(), gcm(), key.data(), nullptr, nullptr);
    if (ok != 1) throw Error("Failed to set up the box cipher");
    keyed.key = key;
  }
  return keyed.context.get();
}

// An HMAC-SHA256 context of this thread, keyed with `key`.
EVP_MAC_CTX* threadHmac(const BoxCipher::Key& key) {
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  thread_local std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> context(
      mac ? EVP_MAC_CTX_new(mac) : nullptr, &EVP_MAC_CTX_free);
  // The digest is passed only on this thread's first init; later inits pass no params and keep
  // SHA256.
  thread_local bool digestSet = false;
  if (!context) throw Error("HMAC is not available");
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", const_cast<char*>("SHA256"), 0),
                         OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(context.get(), key.data(), key.size(), digestSet ? nullptr : params) != 1) {
    throw Error("Failed to compute a keyed hash");
  }
  digestSet = true;
  return context.get();
}

// One-shot HMAC-SHA256 that derives the seal key and the row key from the box key under two
// different labels, so the two derived keys differ.
BoxCipher::Key hmac(const BoxCipher::Key& key, std::string_view data) {
  BoxCipher::Key out{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
            &length)) {
    throw Error("Failed to compute a keyed hash");
  }
  return out;
}

const unsigned char* bytes(std::string_view data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

}  // namespace

BoxCipher::BoxCipher(const Key& key)
    : sealKey_(hmac(key, "quorix box seal")), rowKey_(hmac(key, "quorix box row id")) {}

std::string BoxCipher::seal(std::string_view associated, std::string_view plain) const {
  std::string out(kNonceSize + plain.size() + kTagSize, '\0');
  auto* data = reinterpret_cast<unsigned char*>(out.data());
  // The nonce fills the first 12 output bytes and is random each call, so sealing the same text
  // twice gives different results.
  if (RAND_bytes(data, kNonceSize) != 1) throw Error("No secure random source");
  EVP_CIPHER_CTX* context = threadCipherContext(true, sealKey_);
  int length = 0;
  // Passing only the nonce keeps the cached key; the associated data goes in with a null output.
  // GCM adds no padding, so the final call writes nothing, and the tag lands right after the
  // ciphertext.
  if (EVP_EncryptInit_ex2(context, nullptr, nullptr, data, nullptr) != 1 ||
      EVP_EncryptUpdate(context, nullptr, &length, bytes(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_EncryptUpdate(context, data + kNonceSize, &length, bytes(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context, data + kNonceSize + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagSize,
                          data + kNonceSize + plain.size()) != 1) {
    throw Error("Failed to encrypt a box entry");
  }
  return out;
}

std::optional<std::string> BoxCipher::open(std::string_view associated,
                                           std::string_view sealed) const {
  std::string plain;
  if (!appendOpened(associated, sealed, plain)) return std::nullopt;
  return plain;
}

bool BoxCipher::appendOpened(std::string_view associated, std::string_view sealed,
                             std::string& into) const {
  // Anything shorter than nonce plus tag (28 bytes) cannot be sealed data; exactly 28 bytes opens
  // to empty text.
  if (sealed.size() < kNonceSize + kTagSize) return false;
  const size_t plainSize = sealed.size() - kNonceSize - kTagSize;
  const size_t start = into.size();
  into.resize(start + plainSize);
  auto* out = reinterpret_cast<unsigned char*>(into.data() + start);
  const unsigned char* data = bytes(sealed);
  std::array<unsigned char, kTagSize> tag{};
  // The tag is copied out because setting it takes a writable pointer and `sealed` is read-only.
  std::copy_n(data + kNonceSize + plainSize, kTagSize, tag.begin());
  EVP_CIPHER_CTX* context = threadCipherContext(false, sealKey_);
  int length = 0;
  if (EVP_DecryptInit_ex2(context, nullptr, nullptr, data, nullptr) != 1 ||
      EVP_DecryptUpdate(context, nullptr, &length, bytes(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_DecryptUpdate(context, out, &length, data + kNonceSize, static_cast<int>(plainSize)) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context, out + length, &length) != 1) {
    // Any failure, including a tag mismatch found by the final call, removes what was appended, so
    // no unverified text stays in `into`.
    into.resize(start);
    return false;
  }
  return true;
}

std::string BoxCipher::rowId(std::string_view key) const {
  EVP_MAC_CTX* context = threadHmac(rowKey_);
  Key digest{};
  size_t length = 0;
  // The same key always gives the same id under one box key, which lets a row be found again.
  if (EVP_MAC_update(context, bytes(key), key.size()) != 1 ||
      EVP_MAC_final(context, digest.data(), &length, digest.size()) != 1) {
    throw Error("Failed to compute a keyed hash");
  }
  return std::string(reinterpret_cast<const char*>(digest.data()), kRowIdSize);
}

std::string_view associatedData(std::string_view boxName, std::string_view rowId,
                                std::string& buffer) {
  // Box name, a NUL byte, then the row id: box "notes" with a 16-byte id gives 22 bytes.
  buffer.assign(boxName);
  buffer.push_back('\0');
  buffer.append(rowId);
  return buffer;
}

std::string_view summaryAssociatedData(std::string_view boxName, std::string_view rowId,
                                       std::string& buffer) {
  associatedData(boxName, rowId, buffer);
  // The explicit length is needed because the literal starts with a NUL, which would otherwise
  // make it empty; the 22-byte example becomes 30 bytes.
  buffer.append(std::string_view("\0summary", 8));
  return buffer;
}

std::string secureRandomBytes(size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw Error("No secure random source");
  }
  return out;
}

}  // namespace tessel::store
