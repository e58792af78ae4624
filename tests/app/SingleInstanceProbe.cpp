// One process of the single-instance test: it either hands over to a running instance or becomes
// the running one, and says so on standard output. Usage: single_instance_probe <name>
#include "api/Detached.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

QCoro::Task<void> run(SingleInstance& instance) {
    const bool handedOver = co_await instance.handOverOrListen([] {
        std::printf("raised\n");
        std::fflush(stdout);
    });
    std::printf(handedOver ? "handed over\n" : "listening\n");
    std::fflush(stdout);
    if (handedOver) {
        QCoreApplication::exit(0);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        return 2;
    }
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    startDetached(run(instance));
    return QCoreApplication::exec();
}
