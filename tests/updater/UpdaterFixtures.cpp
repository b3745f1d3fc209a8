/*
 * Builds what the updater tests run against: certificates, signed manifests, tar packages, an
 * https server and an installation on disk. The same SigningKey has to sign the manifest and
 * supply the public key given to the updater, and the server presents the certificate that
 * TestPki's CA signed. The server answers on its own thread, sharing its replies and the list of
 * requested paths with the test under a mutex. Setup steps that go through Check throw, so a
 * broken fixture ends the test with the name of the step.
 */
#include "tests/updater/UpdaterFixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "tests/support/Waits.h"

namespace fs = std::filesystem;

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string("test fixture: ") + what);
}

// The context carries both certificates because the key identifiers are computed from them: the
// subject's public key must already be set, and an issuer must already have its own key
// identifier. X509_add_ext stores a copy, so ext is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// With a null issuer and issuerKey the certificate is self-signed, taking its own name as issuer
// and its own key. The caller owns the result.
X509* MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca, long serial)
{
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago until 172,800 seconds (two days) ahead, so a slightly wrong clock
    // does no harm.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    // Must come before the authority identifier: in a self-signed certificate that one is read
    // from the subject identifier just added.
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    AddExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
    if (ca) {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        // The tests connect by address, and a client matches an address against this entry.
        AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    Check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "certificate signature");
    return cert;
}

// Returns false once the peer is gone or the socket's send timeout has run out; empty input
// succeeds without a write.
bool WriteAll(SSL* ssl, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const int n = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

const char* StatusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

}  // namespace

// The CA comes first, since its name and key go into the server certificate. The file receives the
// CA certificate alone, no key.
TestPki::TestPki(const fs::path& folder)
{
    m_caKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    m_serverKey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    Check(m_caKey && m_serverKey, "key generation");
    m_caCert = MakeCertificate(m_caKey, "Korvantel Test CA", nullptr, nullptr, true, 1);
    m_serverCert = MakeCertificate(m_serverKey, "127.0.0.1", m_caCert, m_caKey, false, 2);
    m_caFile = (folder / "test-ca.pem").string();
    FILE* file = std::fopen(m_caFile.c_str(), "w");
    Check(file && PEM_write_X509(file, m_caCert) == 1, "CA file");
    std::fclose(file);
}

TestPki::~TestPki()
{
    X509_free(m_serverCert);
    X509_free(m_caCert);
    EVP_PKEY_free(m_serverKey);
    EVP_PKEY_free(m_caKey);
}

SigningKey::SigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) { Check(m_key, "Ed25519 key"); }

SigningKey::~SigningKey() { EVP_PKEY_free(m_key); }

PublicKey SigningKey::Public() const
{
    PublicKey key{};
    size_t length = key.size();
    // length goes in as the room available and comes back as the bytes written; both must match
    // the array exactly.
    Check(EVP_PKEY_get_raw_public_key(m_key, key.data(), &length) == 1 && length == key.size(), "raw public key");
    return key;
}

std::string SigningKey::PublicHex() const
{
    const PublicKey key = Public();
    // Serves only as a 32-byte container that Hex accepts; it holds the key itself, not a digest.
    Sha256 bytes{};
    std::copy(key.begin(), key.end(), bytes.begin());
    return Hex(bytes);
}

std::vector<uint8_t> SigningKey::Sign(const std::string& message) const
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 hashes internally; it also needs the whole
    // message in one call, hence EVP_DigestSign below.
    Check(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key) == 1, "sign init");
    std::vector<uint8_t> signature(64);
    size_t length = signature.size();
    Check(EVP_DigestSign(ctx.get(), signature.data(), &length, reinterpret_cast<const uint8_t*>(message.data()),
                         message.size()) == 1 && length == 64, "sign");
    return signature;
}

Sha256 Sha256Of(const std::string& bytes)
{
    Sha256 digest{};
    unsigned length = 0;
    Check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1, "sha256");
    return digest;
}

std::string Hex(const Sha256& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes) {
        // High half first: 0x3c gives 3 and 12, written as "3c".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string Base64(const std::vector<uint8_t>& bytes)
{
    // Four characters for each three bytes begun, plus one for the terminating zero that
    // EVP_EncodeBlock writes. A 64-byte signature needs 4 * 22 + 1 = 89, and the resize leaves 88.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// The signature covers the three lines including the last newline. Size and digest are taken as
// given, so a test may state values that fit no package.
std::string SignedManifest(const SigningKey& key, const std::string& version, uint64_t size, const Sha256& sha256)
{
    const std::string body = "version " + version + "\nsize " + std::to_string(size) + "\nsha256 " + Hex(sha256) + "\n";
    return body + "signature " + Base64(key.Sign(body)) + "\n";
}

std::string SignedManifestFor(const SigningKey& key, const std::string& version, const std::string& package)
{
    return SignedManifest(key, version, package.size(), Sha256Of(package));
}

std::string TarGz(const std::vector<TarEntry>& entries)
{
    std::string out;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    // Stops libarchive from padding the last output block, so the string ends where the gzip
    // stream does.
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* user, const void* data, size_t length) -> la_ssize_t {
            static_cast<std::string*>(user)->append(static_cast<const char*>(data), length);
            return static_cast<la_ssize_t>(length);
        },
        nullptr);
    // Names and link targets are passed on without a check here, so a test can build packages that
    // an extractor ought to refuse.
    for (const TarEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.kind) {
        case TarEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
            break;
        case TarEntry::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case TarEntry::Kind::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.c_str());
            break;
        // A hard link is a regular entry with a target and no contents of its own; data set on it
        // is ignored.
        case TarEntry::Kind::HardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.target.c_str());
            break;
        case TarEntry::Kind::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        // Accepts nothing but ARCHIVE_OK, so a mere warning from libarchive also fails the test.
        Check(archive_write_header(a, entry) == ARCHIVE_OK, "tar header");
        if (e.kind == TarEntry::Kind::File && !e.data.empty())
            archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and the gzip trailer through the callback; before
    // this, out is incomplete.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

TlsTestServer::TlsTestServer(const TestPki& pki)
{
    // A client that goes away mid-reply must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    m_ctx = SSL_CTX_new(TLS_server_method());
    Check(m_ctx && SSL_CTX_use_certificate(m_ctx, pki.ServerCert()) == 1 &&
              SSL_CTX_use_PrivateKey(m_ctx, pki.ServerKey()) == 1, "server context");
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one and parallel runs do not collide;
    // getsockname then reads it back for Address().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Check(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(m_listener, 8) == 0, "listen");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, because Run uses the listener and the TLS context at once.
    m_thread = std::thread([this] { Run(); });
}

TlsTestServer::~TlsTestServer()
{
    // The flag goes up before the join, and the listener and context are released only after it,
    // when the thread no longer uses them.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
    SSL_CTX_free(m_ctx);
}

void TlsTestServer::Serve(const std::string& path, Reply reply)
{
    // The lock lets a test add or replace a reply while the server is already running.
    std::lock_guard lock(m_mutex);
    m_replies[path] = std::move(reply);
}

std::string TlsTestServer::Address() const { return "https://127.0.0.1:" + std::to_string(m_port); }

std::vector<std::string> TlsTestServer::RequestedPaths() const
{
    std::lock_guard lock(m_mutex);
    return m_requested;
}

void TlsTestServer::Run()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        // Wakes every 20 ms without a client, so the stop flag is noticed soon.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        // A client on a busy machine may take a while to send its request; a send to a client
        // that stopped reading gives up sooner, so that the server sees its stop flag.
        const timeval receive{std::chrono::duration_cast<std::chrono::seconds>(kEventLimit).count(), 0};
        const timeval send{2, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
        Answer(socket);
        ::close(socket);
    }
}

// Handles one request per connection. SSL_free does not close a descriptor given by SSL_set_fd;
// Run closes the socket.
void TlsTestServer::Answer(int socket)
{
    SSL* ssl = SSL_new(m_ctx);
    SSL_set_fd(ssl, socket);
    // A client that breaks off the handshake, for instance over the certificate, leaves no entry
    // in m_requested.
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return;
    }
    std::string request;
    char buffer[2048];
    // Reads up to the blank line after the headers; the size limit ends a request that never gets
    // there.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    // Takes the text between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6, so
    // substr(4, 2) gives "/a". A malformed request yields an empty path, which is still recorded.
    const size_t start = request.find(' ');
    const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    const std::string path = end == std::string::npos ? std::string() : request.substr(start + 1, end - start - 1);

    Reply reply;
    reply.status = 404;
    reply.body = "not here";
    {
        // The reply is copied under the lock and sent without it, so a slow reply does not hold up
        // Serve or RequestedPaths.
        std::lock_guard lock(m_mutex);
        m_requested.push_back(path);
        if (const auto it = m_replies.find(path); it != m_replies.end()) reply = it->second;
    }
    const uint64_t length = reply.slow ? reply.slowLength : reply.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + StatusText(reply.status) +
                       "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n";
    if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
    head += "\r\n";
    if (WriteAll(ssl, head)) {
        if (reply.slow) {
            const std::string chunk(1024, 'x');
            // Sends whole chunks only: an announced length of 2500 stops after 2048 bytes. The
            // stop flag is checked before each chunk, so the destructor need not wait for the full
            // length.
            for (uint64_t sent = 0; sent + chunk.size() <= length && !m_stop; sent += chunk.size()) {
                if (!WriteAll(ssl, chunk)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else {
            WriteAll(ssl, reply.body);
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
}

TestInstallation::TestInstallation(const fs::path& installRoot, const std::string& version) : root(installRoot)
{
    fs::create_directories(VersionFolder(version));
    std::ofstream(VersionFolder(version) / "Korvantel") << ProgramStub(version);
    fs::permissions(VersionFolder(version) / "Korvantel", fs::perms(0755));
    // The target is relative to root, the same form the tests expect from read_symlink.
    fs::create_directory_symlink("versions/" + version, root / "current");
}

// The version's folder must already exist, as the constructor makes it for its own version. A
// repeated call overwrites both files.
fs::path TestInstallation::AddHelper(const std::string& version, const std::string& publicKeyHex) const
{
    const fs::path helper = VersionFolder(version) / "UpdaterHelper";
    fs::copy_file(UPDATER_HELPER_BINARY, helper, fs::copy_options::overwrite_existing);
    fs::permissions(helper, fs::perms(0755));
    std::ofstream(VersionFolder(version) / "update-key.pub") << publicKeyHex << "\n";
    fs::permissions(VersionFolder(version) / "update-key.pub", fs::perms(0644));
    return helper;
}

// The stub writes to a .tmp name and then renames it, so whoever waits for the record never reads
// half of it. The version stands in single quotes and must not contain one.
std::string ProgramStub(const std::string& version)
{
    return "#!/bin/sh\n{ echo '" + version + "'; for a in \"$0\" \"$@\"; do echo \"$a\"; done; } > \"$UPDATER_TEST_RECORD.tmp\"\n"
           "mv \"$UPDATER_TEST_RECORD.tmp\" \"$UPDATER_TEST_RECORD\"\n";
}

std::string WaitForFile(const fs::path& file)
{
    const auto end = std::chrono::steady_clock::now() + kEventLimit;
    while (!fs::exists(file) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder that can't be opened also gives an empty list, so an empty result alone does not prove
// that it exists. Sorting is needed because directory order is unspecified.
std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
