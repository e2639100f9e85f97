// Starts or stops the private PostgreSQL cluster the `server.pg.` tests share (a CTest fixture).
// A cluster that cannot start is recorded with its reason, so that every test skips saying why.
#include "server/testing/PgCluster.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "uso: movirasrv_pgcluster start|stop ARQUIVO-DE-INFORMAÇÕES\n");
        return 2;
    }
    const std::string action = argv[1], info = argv[2];
    if (action == "start") {
        // A cluster left by an interrupted run goes first.
        movira::testing::PgCluster::load(info).stop();
        auto cluster = movira::testing::PgCluster::start();
        cluster.save(info);
        if (!cluster.usable())
            std::printf("PostgreSQL unavailable, the server.pg. tests will skip: %s\n", cluster.skipReason().c_str());
        else
            std::printf("PostgreSQL cluster in %s\n", cluster.dir().c_str());
        return 0;
    }
    if (action == "stop") {
        movira::testing::PgCluster::load(info).stop();
        std::remove(info.c_str());
        return 0;
    }
    std::fprintf(stderr, "ação desconhecida: %s\n", action.c_str());
    return 2;
}
