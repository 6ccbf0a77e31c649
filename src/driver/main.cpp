/*
 * Runs the program over descriptors 1 and 2, returning its status as the exit code.
 */
#include "driver/driver.hpp"

int main(int argc, char** argv) {
  using namespace select_students;
  return static_cast<int>(Main(argc, argv, Write_To_Fd(1), Write_To_Fd(2)));
}
