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

#ifdef __cplusplus
}
#endif

#endif /* SELECT_STUDENTS_H */
