#pragma once
// A TCP proxy on 127.0.0.1 between the program and the test's MariaDB server that breaks the
// connection at a chosen statement, so that a test can lose the connection in the middle of a
// statement rather than only between statements:
//
//   CutProxy proxy;                                  // forwards to the test server
//   DbConnection c; c.setParams(proxy.params(db));   // or db.writeSettingsFile(dir, false, proxy.port())
//   c.connect();
//   proxy.arm(CutProxy::Cut::AfterServer, "INSERT INTO t");
//   c.execute("INSERT INTO t ...");                  // the server ran it; the answer never comes
//
// A cut closes both sides of the one connection that sent the statement:
//   BeforeServer  the statement is dropped: the server never sees it;
//   AfterServer   the statement goes to the server, the proxy waits for the first bytes of the
//                 server's answer (the statement is over on the server then) and drops them.
// Statements are the client's COM_QUERY and COM_STMT_EXECUTE commands (a prepared statement is
// known by the text it was prepared from). Plain connections only (no TLS, no compression).
// New connections are accepted after a cut, so a client may reconnect through the proxy.
#include "db/DbConnection.h"

#include <QByteArray>
#include <QList>

#include <memory>

class TestDatabase;

class CutProxy {
public:
    enum class Cut { BeforeServer, AfterServer };

    // Forwards to the test server of KTN_TEST_DB_DIR (TestDatabase::serverParams()), or to port.
    explicit CutProxy(int targetPort = 0);
    ~CutProxy();
    CutProxy(const CutProxy&) = delete;
    CutProxy& operator=(const CutProxy&) = delete;

    int port() const;
    // db's parameters with host and port of the proxy.
    ktn::db::ConnectionParams params(const TestDatabase& db) const;
    ktn::db::ConnectionParams params(ktn::db::ConnectionParams direct) const;

    // One cut, at the nth statement from now (1: the next) whose text contains match (ASCII letter
    // case ignored; empty: any statement). Replaces an armed cut that has not happened yet.
    void arm(Cut when, const QByteArray& match = {}, int nth = 1);
    void disarm();
    bool armed() const;
    // Cuts that have happened so far.
    int cuts() const;
    // Closes every connection through the proxy now, while idle: the client finds its session
    // closed before it sends the next statement. Returns when they are closed.
    void cutAll();

    // The statements seen so far on all connections, in order (latin5 bytes as sent); a dropped
    // one is included.
    QList<QByteArray> statements() const;
    // How many statements seen so far contain match (ASCII letter case ignored).
    int count(const QByteArray& match) const;
    void clearStatements();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
