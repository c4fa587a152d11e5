// The program's entry point: the application object runs the main window.
#include <memory>

#include "quorvelinapp.h"
#include "quorvelindlg.h"

int main(int argc, char** argv) {
    return theApp.Run(argc, argv, [] { return std::make_unique<CQuorvelinDlg>(); });
}
