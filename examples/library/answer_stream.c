/* Answers the cases of select-students' input format, as the program does,
 * with the library's stream call: answer_stream [--chosen] [FILE]...
 * reads the FILEs in turn, or standard input, writes the program's lines to
 * standard output and its error line to standard error, and exits with its
 * status. Ctrl-C stops it with status 130, once a read under way has
 * returned. */
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "select_students/select_students.h"

static volatile sig_atomic_t interrupted = 0;

static void note_interrupt(int signal_number) {
  (void)signal_number;
  interrupted = 1;
}

/* Asked on the calling thread while the stream is answered on another. */
static int was_interrupted(void* context) {
  (void)context;
  return interrupted;
}

int main(int argc, char** argv) {
  struct select_students_stream stream = SELECT_STUDENTS_STREAM_INIT;
  char error_line[512];
  int first_file = 1;
  int status = 0;
  if (argc > 1 && strcmp(argv[1], "--chosen") == 0) {
    stream.chosen = 1;
    first_file = 2;
  }
  if (first_file < argc) {
    stream.input = SELECT_STUDENTS_INPUT_FILES;
    stream.input_paths = (const char* const*)(argv + first_file);
    stream.input_path_count = (size_t)(argc - first_file);
  } else {
    stream.input = SELECT_STUDENTS_INPUT_FD;
    stream.input_fd = 0;
  }
  stream.output = SELECT_STUDENTS_OUTPUT_FD;
  stream.output_fd = 1;
  stream.error_line = error_line;
  stream.error_line_size = sizeof error_line;
  stream.interrupted = was_interrupted;
  signal(SIGINT, note_interrupt);

  status = select_students_run(&stream);
  /* A line longer than the buffer (a long file name) is written cut. */
  fputs(error_line, stderr);
  if (stream.error_line_length >= sizeof error_line) fputs("\n", stderr);
  return status;
}
