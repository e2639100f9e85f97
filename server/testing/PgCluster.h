// Test and benchmark helper: a private PostgreSQL cluster in a temporary folder (initdb / pg_ctl), run
// as an unprivileged user when the caller is root, reachable only through a Unix socket in that folder.
// Databases made for tests are copies of a demo template, so each test gets fresh data quickly.
#pragma once

#include <string>

namespace movira::testing {

class PgCluster {
public:
    // Starts a new cluster. `durable` keeps fsync on (benchmarks); tests run without it. On failure the
    // cluster is not usable and skipReason() says why.
    static PgCluster start(bool durable = false);
    // The cluster described by an information file written by save().
    static PgCluster load(const std::string &infoFile);
    void save(const std::string &infoFile) const;
    // Stops the server and removes its folder.
    void stop();
    // Restarts the server (every connection to it is cut); true when it is back.
    bool restart();

    bool usable() const { return m_skip.empty(); }
    const std::string &skipReason() const { return m_skip; }
    const std::string &dir() const { return m_dir; }

    // libpq connection string for a database of the cluster.
    std::string conninfo(const std::string &dbname) const;
    // A fresh database holding the demo company (database "demo"), copied from the template; its name.
    std::string createDemoDatabase() const;
    // A fresh empty database; its name. `options` are more CREATE DATABASE options (e.g. a locale).
    std::string createEmptyDatabase(const std::string &options = {}) const;
    void dropDatabase(const std::string &name) const;

private:
    std::string createDatabase(const char *templateName, const std::string &options = {}) const;

    std::string m_dir, m_bin, m_options;
    int m_port = 0;
    std::string m_skip;
};

} // namespace movira::testing
