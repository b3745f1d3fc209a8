// Fixtures of the Updater tests, all made by the tests: a test certificate authority and a
// server certificate for 127.0.0.1, an Ed25519 signing key, signed manifests, gzip tar packages
// (also hostile ones), an https server on 127.0.0.1 that serves fixed replies, and a stand-in
// installation (version folder, current link, program stub, the install helper beside it).
#pragma once

#include <openssl/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "updater/PackageManifest.h"

// A test CA, a server key and certificate for 127.0.0.1 signed by it, and the CA's PEM file.
class TestPki {
public:
    explicit TestPki(const std::filesystem::path& folder);
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    const std::string& CaFile() const { return m_caFile; }
    EVP_PKEY* ServerKey() const { return m_serverKey; }
    X509* ServerCert() const { return m_serverCert; }

private:
    EVP_PKEY* m_caKey = nullptr;
    X509* m_caCert = nullptr;
    EVP_PKEY* m_serverKey = nullptr;
    X509* m_serverCert = nullptr;
    std::string m_caFile;
};

// An Ed25519 key pair made for one test.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    PublicKey Public() const;
    std::string PublicHex() const;
    std::vector<uint8_t> Sign(const std::string& message) const;

private:
    EVP_PKEY* m_key = nullptr;
};

Sha256 Sha256Of(const std::string& bytes);
std::string Hex(const Sha256& bytes);
std::string Base64(const std::vector<uint8_t>& bytes);

// The three signed lines and the signature line, as the maker writes them.
std::string SignedManifest(const SigningKey& key, const std::string& version, uint64_t size, const Sha256& sha256);
std::string SignedManifestFor(const SigningKey& key, const std::string& version, const std::string& package);

struct TarEntry {
    enum class Kind { File, Folder, Link, HardLink, Fifo };
    TarEntry(std::string name_, Kind kind_ = Kind::File, std::string data_ = {}, std::string target_ = {},
             int mode_ = 0644)
        : name(std::move(name_)), kind(kind_), data(std::move(data_)), target(std::move(target_)), mode(mode_)
    {
    }
    std::string name;
    Kind kind = Kind::File;
    std::string data;    // file contents
    std::string target;  // link target
    int mode = 0644;
};
std::string TarGz(const std::vector<TarEntry>& entries);

// A one-thread https server on 127.0.0.1 serving fixed replies by path (404 for others). A
// slow reply announces its length and then sends a little at a time until the client goes.
class TlsTestServer {
public:
    struct Reply {
        Reply() = default;
        Reply(int status_, std::string body_, std::string location_ = {})
            : status(status_), body(std::move(body_)), location(std::move(location_))
        {
        }
        int status = 200;
        std::string body;
        std::string location;  // sent as Location: when not empty
        bool slow = false;
        uint64_t slowLength = 0;
    };

    explicit TlsTestServer(const TestPki& pki);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    void Serve(const std::string& path, Reply reply);
    std::string Address() const;
    std::vector<std::string> RequestedPaths() const;

private:
    void Run();
    void Answer(int socket);

    SSL_CTX* m_ctx = nullptr;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;  // guards m_replies and m_requested
    std::map<std::string, Reply> m_replies;
    std::vector<std::string> m_requested;
    std::thread m_thread;
};

// An installation as cmake --install lays it out: <root>/versions/<version>/ with a program
// stub "Korvantel", optionally the install helper and the key file, and <root>/current.
struct TestInstallation {
    std::filesystem::path root;
    TestInstallation(const std::filesystem::path& root, const std::string& version);
    std::filesystem::path VersionFolder(const std::string& version) const { return root / "versions" / version; }
    std::filesystem::path LaunchPath() const { return root / "current" / "Korvantel"; }
    // Copies the built helper and writes the key file beside it; returns the helper's path.
    std::filesystem::path AddHelper(const std::string& version, const std::string& publicKeyHex) const;
};

// A program stub for a package: records "<version>" and its arguments, one a line, into the
// file named by $UPDATER_TEST_RECORD.
std::string ProgramStub(const std::string& version);

// Waits up to a few seconds for a file to appear; its contents or "" when it does not.
std::string WaitForFile(const std::filesystem::path& file);

// The entries of a folder (names), sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);
