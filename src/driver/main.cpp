#include "driver/driver.hpp"

int main() {
  using namespace select_students;
  return static_cast<int>(Run_Program(Read_From_Fd(0), Write_To_Fd(1), Write_To_Fd(2)));
}
