#include "tessel/store/box_cipher.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

#include "tessel/error/error.h"

namespace tessel::store {
namespace {

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kRowIdSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) throw Error("Failed to create a cipher context");
  return context;
}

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
  if (RAND_bytes(data, kNonceSize) != 1) throw Error("No secure random source");
  CipherContext context = newContext();
  int length = 0;
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, sealKey_.data(), data) != 1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_EncryptUpdate(context.get(), data + kNonceSize, &length, bytes(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), data + kNonceSize + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          data + kNonceSize + plain.size()) != 1) {
    throw Error("Failed to encrypt a box entry");
  }
  return out;
}

std::optional<std::string> BoxCipher::open(std::string_view associated,
                                           std::string_view sealed) const {
  if (sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  const size_t plainSize = sealed.size() - kNonceSize - kTagSize;
  std::string plain(plainSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  const unsigned char* data = bytes(sealed);
  std::array<unsigned char, kTagSize> tag{};
  std::copy_n(data + kNonceSize + plainSize, kTagSize, tag.begin());
  CipherContext context = newContext();
  int length = 0;
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, sealKey_.data(), data) != 1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_DecryptUpdate(context.get(), out, &length, data + kNonceSize,
                        static_cast<int>(plainSize)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + length, &length) != 1) {
    return std::nullopt;
  }
  return plain;
}

std::string BoxCipher::rowId(std::string_view key) const {
  const Key digest = hmac(rowKey_, key);
  return std::string(reinterpret_cast<const char*>(digest.data()), kRowIdSize);
}

std::string secureRandomBytes(size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw Error("No secure random source");
  }
  return out;
}

}  // namespace tessel::store
