/* select_students for C and for foreign-function interfaces: the largest
 * number of students whose costs fit a budget and who, in time order, each
 * lie more than a gap after the one before. The same answers as the
 * select-students program gives for the same case.
 *
 * C99 or later, or C++. Link with `pkg-config --cflags --libs select_students`
 * (add --static for the static library, which needs the C++ runtime) or with
 * select_students::select_students (CMake).
 *
 * Student i has the time times[i], in minutes after 00:00 (any 32-bit value;
 * HHMM is hours * 60 + minutes), and the cost costs[i]. The arrays are only
 * read. No C++ exception leaves these functions, and they neither print nor
 * end the process. */
#ifndef SELECT_STUDENTS_H
#define SELECT_STUDENTS_H

#include <stddef.h>
#include <stdint.h>

/* What the functions return instead of an answer. */
/* A negative budget or cost, a null pointer with n > 0, or more than
 * 2^31 - 1 students. */
#define SELECT_STUDENTS_BAD_ARGUMENT (-1)
/* Memory ran out. */
#define SELECT_STUDENTS_NO_MEMORY (-2)
/* A fault of the library itself. */
#define SELECT_STUDENTS_INTERNAL_ERROR (-3)

#ifdef __cplusplus
extern "C" {
#endif

/* The largest number of students, each more than gap minutes after the one
 * before, whose costs add up to at most budget; or one of the negative codes
 * above. The pointers may be null when n is 0. */
int64_t select_students_largest(const int32_t* times, const int32_t* costs, size_t n, int32_t gap,
                                int32_t budget);

/* select_students_largest, and on success writes the indices (from 0) of one
 * best selection, in time order with equal times in input order, to the
 * first entries of chosen, which has room for n; as many as it returns.
 * On failure chosen is left as it was. chosen may be null when n is 0. */
int64_t select_students_choose(const int32_t* times, const int32_t* costs, size_t n, int32_t gap,
                               int32_t budget, size_t* chosen);

/* Which argument a call refused, in a select_students_call's refused. */
#define SELECT_STUDENTS_REFUSED_NONE 0
/* call was null, or its size smaller than the first version's. */
#define SELECT_STUDENTS_REFUSED_SIZE 1
/* times, costs or chosen was null with n > 0. */
#define SELECT_STUDENTS_REFUSED_POINTER 2
/* n exceeds the most students the library takes: count and most say by how
 * much. */
#define SELECT_STUDENTS_REFUSED_COUNT 3
/* The budget is negative: value holds it. */
#define SELECT_STUDENTS_REFUSED_BUDGET 4
/* costs[index] is negative: value holds it. */
#define SELECT_STUDENTS_REFUSED_COST 5

/* A call's options, which the caller sets, and its report on what it
 * refused, which the call writes. The caller owns it and sets size to
 * sizeof(struct select_students_call). Later versions may add fields at its
 * end and still take an earlier version's size: options past the size are
 * not read, and the call runs as that version did (on one thread, for a
 * size that ends before jobs); the call writes no byte past size. */
struct select_students_call {
  size_t size;
  /* SELECT_STUDENTS_REFUSED_NONE, or which argument the call refused when
   * it returned SELECT_STUDENTS_BAD_ARGUMENT. */
  int refused;
  /* The refused budget or cost, else 0. */
  int32_t value;
  /* The index of the refused cost, else 0. */
  size_t index;
  /* The refused student count and the most students the library takes,
   * else 0 and 0. */
  size_t count;
  size_t most;
  /* The threads the call may take for the case's passes, at most 1024 (a
   * larger count takes 1024), an option that the caller sets: 1 starts none, and 0 takes what the select-students
   * program takes by default, the CPUs this process may use less those
   * that other work keeps busy as the call starts. A struct zeroed whole
   * asks for that default, SELECT_STUDENTS_CALL_INIT for one thread; one
   * whose size ends before this field runs on one thread. More than one
   * thread is started only for a case long enough to repay them, fewer
   * under a limit on the address space, and every one is joined before the
   * call returns. The answer and the selection are the same at every job
   * count. */
  unsigned jobs;
};

/* A struct of this version whose options ask for one thread, as the
 * functions without it run:
 *   struct select_students_call call = SELECT_STUDENTS_CALL_INIT; */
#define SELECT_STUDENTS_CALL_INIT \
  { sizeof(struct select_students_call), 0, 0, 0, 0, 0, 1 }

/* select_students_largest and select_students_choose, which also say in
 * call which argument they refused and why. The first refusal found is
 * reported, checked in this order: call itself, the pointers, the count,
 * the budget, then the costs from index 0. A call that is null or whose
 * size is too small gives SELECT_STUDENTS_BAD_ARGUMENT, and of the latter
 * only refused is written, if size covers it. Every other result leaves
 * refused at SELECT_STUDENTS_REFUSED_NONE and the values at 0. */
int64_t select_students_largest_ex(const int32_t* times, const int32_t* costs, size_t n,
                                   int32_t gap, int32_t budget, struct select_students_call* call);
int64_t select_students_choose_ex(const int32_t* times, const int32_t* costs, size_t n, int32_t gap,
                                  int32_t budget, size_t* chosen,
                                  struct select_students_call* call);

/* The whole job of the select-students program as one call: cases read
 * from an input until a count of 0 or less or its end, and their lines
 * written to an output, byte for byte as the program writes them to its
 * standard output, with the program's exit status and error line. */

/* What a select_students_stream reads, in its input field. 0, as in a
 * struct zeroed whole, is none, which the call refuses. */
/* input_paths[0] to input_paths[input_path_count - 1], read in turn as the
 * program reads its FILE operands: as one stream of cases, except that the
 * end of a file also ends a number. "-" is standard input; no path at all
 * (a count of 0, the pointer then may be null) is an empty stream. */
#define SELECT_STUDENTS_INPUT_FILES 1
/* The open descriptor input_fd, read from where it stands and left open. */
#define SELECT_STUDENTS_INPUT_FD 2
/* The input_byte_count bytes at input_bytes, which may be null when there
 * are none. */
#define SELECT_STUDENTS_INPUT_BYTES 3
/* What input_read(input_context, buffer, size) places into buffer: it
 * returns how many bytes (at least one and at most size unless the input
 * has ended), 0 at the end, or minus the errno value of a failed read. */
#define SELECT_STUDENTS_INPUT_READ 4

/* Where it writes, in its output field; 0 is none, which is refused. */
/* The open descriptor output_fd, left open. */
#define SELECT_STUDENTS_OUTPUT_FD 1
/* output_write(output_context, bytes, size) writes all of the bytes and
 * returns 0, or returns the errno value of a failed write. */
#define SELECT_STUDENTS_OUTPUT_WRITE 2

/* What ended the stream early, in its failure field. */
#define SELECT_STUDENTS_FAILURE_NONE 0
/* The bytes are not a valid stream of cases (status 1). */
#define SELECT_STUDENTS_FAILURE_REFUSED_INPUT 1
/* Opening or reading an input failed (status 2): error_number says why. */
#define SELECT_STUDENTS_FAILURE_UNREADABLE 2
/* Writing failed (status 2): error_number says why. */
#define SELECT_STUDENTS_FAILURE_UNWRITABLE 3
/* Memory ran out (status 2). */
#define SELECT_STUDENTS_FAILURE_NO_MEMORY 4
/* A fault of the library itself (status 2). */
#define SELECT_STUDENTS_FAILURE_INTERNAL 5
/* An option or a field of the struct out of range (status 3). */
#define SELECT_STUDENTS_FAILURE_BAD_OPTION 6
/* By the interrupted callback (status 130). */
#define SELECT_STUDENTS_FAILURE_INTERRUPTED 7

/* A stream call: its report, which the call writes into the caller's
 * buffer and fields, then its input, output and options, which the caller
 * sets. The caller owns it and sets size to
 * sizeof(struct select_students_stream); later versions may add fields at
 * its end and still take this version's size, and the call writes no byte
 * past size. Each callback is given its own context pointer; the reader
 * and the writer are called on one thread at a time, not always the
 * calling one. */
struct select_students_stream {
  size_t size;

  /* The report. Where error_line is not null, the call writes there the
   * line that the program would write to standard error, from
   * "select-students: " to its newline, or "" when there is none: cut to
   * error_line_size - 1 bytes where longer, and ended by a NUL. */
  char* error_line;
  size_t error_line_size;
  /* Written by the call: the whole line's length, without its NUL, so that
   * a buffer of error_line_length + 1 bytes holds it. */
  size_t error_line_length;
  /* Written by the call: SELECT_STUDENTS_FAILURE_NONE or what failed. */
  int failure;
  /* Written by the call: the errno value of a failed open, read or write,
   * else 0. */
  int error_number;

  /* The input: SELECT_STUDENTS_INPUT_FILES, _FD, _BYTES or _READ, and the
   * fields that kind names. */
  int input;
  int input_fd;
  const char* const* input_paths;
  size_t input_path_count;
  const char* input_bytes;
  size_t input_byte_count;
  ptrdiff_t (*input_read)(void* context, char* buffer, size_t size);
  void* input_context;

  /* The output: SELECT_STUDENTS_OUTPUT_FD or _WRITE, and its fields. */
  int output;
  int output_fd;
  int (*output_write)(void* context, const char* bytes, size_t size);
  void* output_context;

  /* The threads to answer with, as the program's -j: 1 starts none, and 0
   * takes what the program takes by default, the CPUs this process may use
   * less those that other work keeps busy as the call starts; at most
   * 1024. */
  unsigned jobs;
  /* Non-zero, as the program's --chosen: after each answer line, one
   * naming the students of a best selection. */
  int chosen;
  /* As the program's --first-case: the number of the first case, from 1
   * to 2^63 - 1; anything else is refused with status 3. */
  int64_t first_case;
  /* Where not null, asked on the calling thread every few milliseconds
   * while the call runs (the stream is then read and answered on another):
   * once it returns non-zero, the call writes no further case and returns
   * 130. A read that waits for input is waited for. */
  int (*interrupted)(void* context);
  void* interrupted_context;
};

/* A struct of this version with no buffer for the error line, no input and
 * no output yet, the program's default job count and the first case 1:
 *   struct select_students_stream stream = SELECT_STUDENTS_STREAM_INIT;
 *   stream.input = SELECT_STUDENTS_INPUT_FD; ... */
#define SELECT_STUDENTS_STREAM_INIT                                                            \
  {                                                                                            \
    sizeof(struct select_students_stream), NULL, 0, 0, SELECT_STUDENTS_FAILURE_NONE, 0, 0, -1, \
        NULL, 0, NULL, 0, NULL, NULL, 0, -1, NULL, NULL, 0, 0, 1, NULL, NULL                   \
  }

/* Runs the stream as stream says and returns the program's exit status for
 * it: 0 when it ended at a count of 0 or less or at its end, 1 for input it
 * refuses, 2 when a read or a write failed or memory ran out, 3 for an
 * option out of range, and 130 where it was interrupted; the report says
 * more. What was written before a failure stays written. A stream that is
 * null or whose size is smaller than this version's, an input or output
 * kind out of range, or a null pointer where the kind needs one is refused
 * with status 3 and SELECT_STUDENTS_FAILURE_BAD_OPTION, written where size
 * covers the report; nothing is read or written then. */
int select_students_run(struct select_students_stream* stream);

#ifdef __cplusplus
}
#endif

#endif /* SELECT_STUDENTS_H */
