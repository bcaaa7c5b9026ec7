#pragma once
// A certificate authority made for one test run, and server certificates it signs: HTTPS tests
// need no files and nothing from the system's trust store.

#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <memory>

#include "support/http_test_server.h"

namespace qib2::sharetest {

class TestAuthority {
 public:
  TestAuthority();
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  const QSslCertificate& Certificate() const { return certificate_; }
  // A server certificate for the names given: "IP:127.0.0.1", "DNS:example.org".
  TlsIdentity Issue(const QString& subject_alt_names) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  QSslCertificate certificate_;
};

}  // namespace qib2::sharetest
