// The program's entry point: the application object runs the main window.
#include <memory>

#include "forwarders/forwarders.h"
#include "jov/jovprogramexports.h"
#include "quorvelinapp.h"
#include "quorvelindlg.h"

int main(int argc, char** argv) {
    // The platform's telnet shell reaches the program's forwarders by name.
    JovSetProgramExports(&QuorvelinFindExport);
    return theApp.Run(argc, argv, [] { return std::make_unique<CQuorvelinDlg>(); });
}
