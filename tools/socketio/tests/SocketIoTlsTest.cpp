// The client's TLS: a server whose self-signed certificate (made here, in memory) is not
// trusted must be refused before any Socket.IO traffic.
#include "SocketIoClientRecorder.h"
#include "engine/SocketIo.h"
#include "testsupport/RuntimeTest.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

// Runs the client against a small TLS server whose certificate is generated in memory and signed
// by its own key, and checks that the client refuses it. The certificate and key travel as PEM
// text from the generator to the server, which accepts on a background thread while the test pumps
// the client on the main one. The refusal is checked from both sides: the client reports a TLS
// error and no connect, and the server never completes a handshake.
struct PemPair {
  std::string certificate;
  std::string key;
};

// The pointer leads into the BIO's own memory, which has no terminating zero. The copy uses the
// size and has to be made before the BIO is freed.
std::string ReadBio(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// A P-256 key and a self-signed certificate for "localhost", valid for a day.
PemPair MakeSelfSigned() {
  // Both strings stay empty when a step fails, and the test checks for that before it starts the
  // server.
  PemPair pem;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) return pem;
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Starting 60 seconds in the past keeps the certificate from being "not yet valid" over a small
  // clock difference.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Issuer and subject being the same makes it self-signed. Signing comes last because the
  // signature covers the fields set above.
  X509_set_issuer_name(cert, name);
  if (X509_sign(cert, key, EVP_sha256()) > 0) {
    BIO* certBio = BIO_new(BIO_s_mem());
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    pem.certificate = ReadBio(certBio);
    pem.key = ReadBio(keyBio);
    BIO_free(certBio);
    BIO_free(keyBio);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return pem;
}

// Accepts TLS connections with the certificate and records whether a handshake succeeded.
class TlsServer {
 public:
  explicit TlsServer(const PemPair& pem) : context_(ssl::context::tls_server), acceptor_(ioc_) {
    context_.use_certificate_chain(net::buffer(pem.certificate));
    context_.use_private_key(net::buffer(pem.key), ssl::context::pem);
    acceptor_.open(tcp::v4());
    acceptor_.bind({net::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    // An accept must be pending before the thread starts, or run() would find no work and return
    // at once.
    DoAccept();
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~TlsServer() {
    // The closing is posted so that it runs on the thread that uses these objects. Pending
    // operations then end with an error, run() runs out of work, and the join returns.
    net::post(ioc_, [this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      if (stream_) stream_->lowest_layer().close(ignored);
    });
    thread_.join();
  }

  std::uint16_t Port() const { return port_; }
  bool HandshakeSucceeded() const { return succeeded_; }

 private:
  void DoAccept() {
    // No further accept is started, so the server handles a single connection, which is what the
    // test needs.
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      // Kept in a member because the stream must live until the asynchronous handshake has
      // finished.
      stream_ = std::make_unique<ssl::stream<tcp::socket>>(std::move(socket), context_);
      stream_->async_handshake(ssl::stream_base::server, [this](boost::system::error_code handshakeError) {
        if (!handshakeError) succeeded_ = true;
      });
    });
  }

  net::io_context ioc_;
  ssl::context context_;
  tcp::acceptor acceptor_;
  std::unique_ptr<ssl::stream<tcp::socket>> stream_;
  std::uint16_t port_ = 0;
  // Written on the server's thread and read from the test's, hence atomic.
  std::atomic<bool> succeeded_{false};
  std::thread thread_;
};

class SocketIoTlsTest : public testsupport::RuntimeTest {
 protected:
  void TearDown() override {
    client_.reset();
    RuntimeTest::TearDown();
  }

  socketio_test::SocketIoClientRecorder recorder_;
  std::unique_ptr<engine::SocketIoClient> client_ = std::make_unique<engine::SocketIoClient>(recorder_.Handlers());
};

TEST_F(SocketIoTlsTest, UntrustedCertificateIsRefused) {
  PemPair pem = MakeSelfSigned();
  ASSERT_FALSE(pem.certificate.empty());
  TlsServer server(pem);
  engine::SocketIoClientOptions options;
  options.url = "https://127.0.0.1:" + std::to_string(server.Port());
  std::uint64_t generation = client_->Connect(options);
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("error") == 1; }));
  EXPECT_EQ(recorder_.Count("error " + std::to_string(generation) + " TLS handshake failed"), 1u) << recorder_.Joined();
  EXPECT_EQ(recorder_.Count("connect"), 0u);
  // In TLS the server's handshake completes after the client's final message, which a client that
  // rejects the certificate does not send.
  EXPECT_FALSE(server.HandshakeSucceeded());
}

}  // namespace
