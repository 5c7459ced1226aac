// The desk's HTTP front on small limits: requests beyond their bounds are
// refused with the status that says why and closed; a request that does
// not arrive in time is told so; an idle connection is closed; one
// connection too many is refused; requests sent back to back, and a body
// sent after "100 Continue", are answered in order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "desk/desk_http_server.h"
#include "support/raw_http.h"

namespace {

using namespace std::chrono_literals;
using testing_support::GetRequest;
using testing_support::RawHttp;

class DeskHttpServerTest : public testing::Test {
 protected:
  void start(sim::DeskHttpLimits limits) {
    server_ = std::make_unique<sim::DeskHttpServer>(limits);
    server_->Get("/echo", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
    server_->Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("[" + std::string(4000, '1') + "]", "application/json");
    });
    server_->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "text/plain");
    });
    port_ = server_->serveOn(0);
    ASSERT_GT(port_, 0);
  }

  static sim::DeskHttpLimits small() {
    sim::DeskHttpLimits l;
    l.maxHeadBytes = 1024;
    l.maxHeaderLines = 10;
    l.maxBodyBytes = 1000;
    l.maxConnections = 4;
    l.workers = 2;
    return l;
  }

  std::unique_ptr<sim::DeskHttpServer> server_;
  int port_ = 0;
};

TEST_F(DeskHttpServerTest, RefusesARequestBeyondItsBoundsAndCloses) {
  start(small());
  std::string manyLines = "GET /echo HTTP/1.1\r\n";
  for (int i = 0; i < 11; ++i) manyLines += "X-Line: " + std::to_string(i) + "\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"header lines", manyLines + "\r\n", 431},
      {"a long line", "GET /echo HTTP/1.1\r\nX-Long: " + std::string(2000, 'a') + "\r\n\r\n", 431},
      {"no end of head", "GET /echo HTTP/1.1\r\nX-Long: " + std::string(2000, 'a'), 431},
      {"the body", "POST /echo HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", 413},
      {"chunks", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       411},
      {"two lengths", "POST /echo HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
       400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawHttp client(port_);
    ASSERT_TRUE(client.send(c.request));
    RawHttp::Response r = client.read();
    EXPECT_EQ(r.status, c.status) << r.head;
    EXPECT_NE(r.head.find("Connection: close"), std::string::npos) << r.head;
    EXPECT_TRUE(client.closesWithin());
  }
  EXPECT_EQ(server_->refusals(), std::size(cases));
  RawHttp fine(port_);
  ASSERT_TRUE(fine.send(GetRequest("/echo")));
  EXPECT_EQ(fine.read().status, 200);
}

TEST_F(DeskHttpServerTest, ALateRequestIsToldSoAndAnIdleConnectionClosed) {
  sim::DeskHttpLimits limits = small();
  limits.arrival = 200ms;
  limits.idle = 200ms;
  start(limits);
  RawHttp slow(port_);
  ASSERT_TRUE(slow.send("GET /echo HTTP/1.1\r\nHost: x\r\n"));
  RawHttp::Response r = slow.read();
  EXPECT_EQ(r.status, 408) << r.head;
  EXPECT_TRUE(slow.closesWithin());
  // Answered once, then left alone: closed without a word.
  RawHttp idle(port_);
  ASSERT_TRUE(idle.send(GetRequest("/echo")));
  EXPECT_EQ(idle.read().status, 200);
  EXPECT_TRUE(idle.closesWithin());
}

TEST_F(DeskHttpServerTest, OneConnectionTooManyIsRefused) {
  start(small());
  std::vector<std::unique_ptr<RawHttp>> open;
  for (int i = 0; i < 4; ++i) {
    open.push_back(std::make_unique<RawHttp>(port_));
    ASSERT_TRUE(open.back()->send(GetRequest("/echo")));
    ASSERT_EQ(open.back()->read().status, 200) << i;
  }
  RawHttp extra(port_);
  RawHttp::Response r = extra.read();
  EXPECT_EQ(r.status, 503) << r.head;
  EXPECT_TRUE(extra.closesWithin());
  // The connections already open go on.
  for (auto& c : open) {
    ASSERT_TRUE(c->send(GetRequest("/echo")));
    EXPECT_EQ(c->read().status, 200);
  }
}

TEST_F(DeskHttpServerTest, AnswersRequestsSentBackToBackAndABodyAfterContinue) {
  start(small());
  RawHttp client(port_);
  ASSERT_TRUE(client.send(GetRequest("/echo") +
                          "POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello" +
                          GetRequest("/echo")));
  for (const char* body : {"ok", "hello", "ok"}) {
    RawHttp::Response r = client.read();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, body);
  }
  // The body waits for the server's "100 Continue", which comes once.
  ASSERT_TRUE(
      client.send("POST /echo HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
  EXPECT_EQ(client.read().status, 100);
  ASSERT_TRUE(client.send("body"));
  RawHttp::Response r = client.read();
  EXPECT_EQ(r.status, 200) << r.head;
  EXPECT_EQ(r.body, "body");
}

// A browser offers Brotli and gzip; on the loopback the answer goes as it
// is, and the request's other fields still reach the handler.
TEST_F(DeskHttpServerTest, AnswersUncompressedWhateverTheClientAccepts) {
  start(small());
  RawHttp client(port_);
  const std::string expected = "[" + std::string(4000, '1') + "]";
  for (const char* accept : {"Accept-Encoding: gzip, deflate, br\r\n",
                             "accept-encoding: br\r\nAccept-Encoding: gzip\r\n"}) {
    SCOPED_TRACE(accept);
    ASSERT_TRUE(client.send(std::string("GET /json HTTP/1.1\r\nHost: x\r\n") + accept +
                            "X-After: 1\r\n\r\n"));
    RawHttp::Response r = client.read();
    EXPECT_EQ(r.status, 200) << r.head;
    EXPECT_EQ(r.head.find("Content-Encoding"), std::string::npos) << r.head;
    EXPECT_EQ(r.body, expected);
  }
  ASSERT_TRUE(
      client.send("POST /echo HTTP/1.1\r\nAccept-Encoding: br\r\nContent-Length: 5\r\n\r\nhello"));
  RawHttp::Response r = client.read();
  EXPECT_EQ(r.status, 200) << r.head;
  EXPECT_EQ(r.body, "hello");
}

}  // namespace
