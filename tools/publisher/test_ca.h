// A throw-away certificate authority and a server certificate for
// 127.0.0.1 and localhost, made at start so that clients keep verifying TLS.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace publisher {

struct TestCertificates {
  TestCertificates() = default;
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  EVP_PKEY* caKey = nullptr;
  X509* caCert = nullptr;
  EVP_PKEY* serverKey = nullptr;
  X509* serverCert = nullptr;
  std::string caPem;  // the authority's certificate, for the clients' trust

  // Makes the authority and a server certificate it signed; false on failure.
  bool Generate();
  // The server's certificate and its key as PEM text, for a server of
  // another kind (nginx) that reads them from files; empty on failure.
  std::string ServerCertificatePem() const;
  std::string ServerKeyPem() const;
};

}  // namespace publisher
