#include "tools/publisher/test_ca.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>

namespace publisher {

namespace {

// Shared by every certificate made in the process, so serials differ; the atomic fetch keeps them
// distinct even when certificates are made on several threads.
std::atomic<long> g_serial{1};

EVP_PKEY* NewKey() { return EVP_EC_gen("P-256"); }

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context supplies the issuer and subject, which the "hash" and "keyid:always" values read
  // to compute key identifiers.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  // X509_add_ext stores its own copy, so the local extension is freed whether or not adding
  // worked.
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return added;
}

X509* NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                     bool authority) {
  X509* cert = X509_new();
  if (!cert) return nullptr;
  // Version value 2 encodes X.509 v3, the version that permits extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), g_serial.fetch_add(1));
  // Valid from an hour before now until seven days ahead, so a peer whose clock lags by up to an
  // hour still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Without an issuer the certificate is self-signed: its own subject becomes the issuer name, and
  // its own key signs it at the check below.
  X509* signer = issuer ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  bool ok = true;
  if (authority) {
    ok = AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         AddExtension(cert, signer, NID_subject_key_identifier, "hash");
  } else {
    // "keyid:always" fails unless the signer has a subject key identifier, and only the authority
    // branch adds one, so the server certificate must be issued by a certificate made with
    // authority set.
    ok = AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
         AddExtension(cert, signer, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         AddExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
  }
  if (!ok || X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) == 0) {
    X509_free(cert);
    return nullptr;
  }
  return cert;
}

// What write puts into a memory BIO, as text; empty on failure.
template <typename Write>
std::string PemText(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  std::string text;
  if (write(bio) == 1) {
    char* data = nullptr;
    // The pointer refers into the BIO's own buffer, so the text is copied before BIO_free releases
    // it.
    const long length = BIO_get_mem_data(bio, &data);
    if (length > 0) text.assign(data, static_cast<size_t>(length));
  }
  BIO_free(bio);
  return text;
}

}  // namespace

// The OpenSSL free functions accept null, so members left null by a failed or skipped Generate
// need no check.
TestCertificates::~TestCertificates() {
  X509_free(serverCert);
  EVP_PKEY_free(serverKey);
  X509_free(caCert);
  EVP_PKEY_free(caKey);
}

bool TestCertificates::Generate() {
  caKey = NewKey();
  serverKey = NewKey();
  if (!caKey || !serverKey) return false;
  caCert = NewCertificate(caKey, "Local Publisher Test CA", nullptr, nullptr, true);
  if (!caCert) return false;
  // Signed with the authority's key, so clients that trust caPem accept this certificate.
  serverCert = NewCertificate(serverKey, "127.0.0.1", caCert, caKey, false);
  if (!serverCert) return false;
  caPem = PemText([this](BIO* bio) { return PEM_write_bio_X509(bio, caCert); });
  return !caPem.empty();
}

std::string TestCertificates::ServerCertificatePem() const {
  return PemText([this](BIO* bio) { return PEM_write_bio_X509(bio, serverCert); });
}

std::string TestCertificates::ServerKeyPem() const {
  return PemText([this](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, serverKey, nullptr, nullptr, 0, nullptr, nullptr);
  });
}

}  // namespace publisher
