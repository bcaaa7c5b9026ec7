#include "archive/beacon_row.h"

#include <openssl/evp.h>

#include <QByteArrayView>
#include <QCryptographicHash>
#include <cstring>

#include "beacon/channel_table.h"
#include "beacon/decode.h"
#include "bytes/little_endian.h"

namespace qib2 {

std::int32_t BeaconResetCount(const BeaconFrame& frame) {
  return static_cast<std::int32_t>(LittleEndian32(frame.data() + (ChannelAt(3).field.pos - 1)));
}

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are some: several times
// faster than Qt's, which was a third of an import's time. Qt's stays for a library without it.
struct BeaconHasher::Digest {
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  QCryptographicHash fallback{QCryptographicHash::Sha256};

  ~Digest() {
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
  }
  Digest() = default;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Sha256(const BeaconFrame& frame, std::uint8_t* out) {
    unsigned int size = 0;
    if (md && context && EVP_DigestInit_ex2(context, md, nullptr) == 1 &&
        EVP_DigestUpdate(context, frame.data(), frame.size()) == 1 && EVP_DigestFinal_ex(context, out, &size) == 1 &&
        size == 32) {
      return;
    }
    fallback.reset();
    fallback.addData(QByteArrayView(frame.data(), static_cast<qsizetype>(frame.size())));
    std::memcpy(out, fallback.resultView().data(), 32);
  }
};

BeaconHasher::BeaconHasher() : digest_(std::make_unique<Digest>()) {}
BeaconHasher::~BeaconHasher() = default;

BeaconHashBytes BeaconHasher::Hash(const BeaconFrame& frame) {
  BeaconHashBytes key{};
  const auto time = static_cast<std::uint32_t>(DecodeFcpuTime(frame));
  for (std::size_t b = 0; b < 4; ++b) key[b] = static_cast<std::uint8_t>(time >> (8 * (3 - b)));
  digest_->Sha256(frame, key.data() + 4);
  return key;
}

}  // namespace qib2
