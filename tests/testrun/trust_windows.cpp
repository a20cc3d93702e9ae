/*
 * Adds the certificate from a PEM file to the Root store under Wine and takes it out again on
 * destruction. The constructor decodes the PEM text, hashes the certificate and adds it; a failed
 * check on the way sets failure_ and returns. thumbprint_ links the two halves: it is filled only
 * after the add has succeeded, and the destructor does nothing while it is empty.
 */
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testrun/files.h"
#include "testrun/trust.h"

namespace vmfv::testrun {

namespace {

bool runningUnderWine() {
  // Wine's ntdll.dll exports wine_get_version and that of Windows does not, so finding the export
  // tells the two apart.
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Widening char by char is enough because a thumbprint holds only the ASCII characters 0-9 and
// A-F.
std::wstring rootKey(const std::string& thumbprint) {
  return L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" +
         std::wstring(thumbprint.begin(), thumbprint.end());
}

}  // namespace

TrustedRoot::TrustedRoot(const std::string& pemFile) {
  if (!runningUnderWine()) {
    failure_ = "Windows asks the user before a new root is trusted; done under Wine only";
    return;
  }
  const std::string pem = readWhole(pemFile);
  DWORD size = 0;
  if (pem.empty() || !::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                             nullptr, &size, nullptr, nullptr)) {
    failure_ = "no certificate in " + pemFile;
    return;
  }
  std::vector<BYTE> der(size);
  ::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                         nullptr, nullptr);
  PCCERT_CONTEXT certificate = ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
  BYTE hash[20];
  DWORD hashSize = sizeof hash;
  const bool hashed = certificate != nullptr &&
                      ::CertGetCertificateContextProperty(certificate, CERT_HASH_PROP_ID, hash, &hashSize);
  if (certificate != nullptr) ::CertFreeCertificateContext(certificate);
  if (!hashed) {
    failure_ = "the certificate in " + pemFile + " cannot be read";
    return;
  }
  if (!::CertAddEncodedCertificateToSystemStoreW(L"ROOT", der.data(), size)) {
    failure_ = "the certificate could not be added to the Root store: error " + std::to_string(::GetLastError());
    return;
  }
  // Two digits for each byte, zero-padded: 10 becomes "0A", so 20 bytes give 40 characters, which
  // the destructor reads back in pairs.
  for (DWORD i = 0; i < hashSize; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", hash[i]);
    thumbprint_ += hex;
  }
}

TrustedRoot::~TrustedRoot() {
  if (thumbprint_.empty()) return;
  HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  if (store != nullptr) {
    std::vector<BYTE> hash;
    for (size_t i = 0; i + 1 < thumbprint_.size(); i += 2) {
      hash.push_back(static_cast<BYTE>(std::stoi(thumbprint_.substr(i, 2), nullptr, 16)));
    }
    CRYPT_HASH_BLOB blob{static_cast<DWORD>(hash.size()), hash.data()};
    // Deleting also frees the found context, even on failure, so it must not be freed again here.
    if (PCCERT_CONTEXT found =
            ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr)) {
      ::CertDeleteCertificateFromStore(found);
    }
    ::CertCloseStore(store, 0);
  }
  // Wine 8 keeps the store's registry entry after a deletion through the
  // store; the entry itself goes too, so that the root is really gone.
  ::RegDeleteTreeW(HKEY_CURRENT_USER, rootKey(thumbprint_).c_str());
}

}  // namespace vmfv::testrun
