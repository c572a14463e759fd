// The throwaway certificates the HTTPS benchmarks trust: the folder given on
// the command line, else $VEXTO_TEST_CERTS, else the build's test-certs (made
// with tools/make-test-certs when missing).
#pragma once

#include <string>

namespace bench {

std::string certificateFolder(int argc, char** argv);

}  // namespace bench
