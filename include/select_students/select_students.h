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
  /* The threads the call may take for the case's passes, an option that
   * the caller sets: 1 starts none, and 0 takes what the select-students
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

#ifdef __cplusplus
}
#endif

#endif /* SELECT_STUDENTS_H */
