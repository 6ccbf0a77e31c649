/*
 * Runs the program on standard input, standard output and standard error.
 */
#include "7_driver/run.hpp"

int main() { return Run_Program(Read_From_Fd(0), Write_To_Fd(1), Write_To_Fd(2)); }
