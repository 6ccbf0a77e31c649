/* Answers the cases of select-students' input format with the library's C
 * interface: `Case N: A`, and with --chosen `Chosen N: P1 ... PA`, positions
 * from 1. A refused case ends the run with its error code on standard error
 * and status 1. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "select_students/select_students.h"

int main(int argc, char** argv) {
  const int name_chosen = argc > 1 && strcmp(argv[1], "--chosen") == 0;
  int64_t number = 0;
  int32_t count = 0;
  while (scanf("%" SCNd32, &count) == 1 && count > 0) {
    int32_t gap = 0;
    int32_t budget = 0;
    const size_t n = (size_t)count;
    int32_t* times = malloc(n * sizeof *times);
    int32_t* costs = malloc(n * sizeof *costs);
    size_t* chosen = malloc(n * sizeof *chosen);
    int64_t answer = 0;
    size_t i = 0;
    ++number;
    if (times == NULL || costs == NULL || chosen == NULL) {
      fprintf(stderr, "answer_cases_c: out of memory\n");
      return 1;
    }
    if (scanf("%" SCNd32 " %" SCNd32, &gap, &budget) != 2) {
      fprintf(stderr, "answer_cases_c: case %" PRId64 " is cut short\n", number);
      return 1;
    }
    for (i = 0; i < n; ++i) {
      int32_t hhmm = 0;
      if (scanf("%" SCNd32 " %" SCNd32, &hhmm, &costs[i]) != 2) {
        fprintf(stderr, "answer_cases_c: case %" PRId64 " is cut short\n", number);
        return 1;
      }
      if (hhmm % 100 > 59) printf("Illegal time%" PRId32 "\n", hhmm);
      times[i] = hhmm / 100 * 60 + hhmm % 100; /* minutes */
    }
    answer = name_chosen ? select_students_choose(times, costs, n, gap, budget, chosen)
                         : select_students_largest(times, costs, n, gap, budget);
    if (answer < 0) {
      fprintf(stderr, "answer_cases_c: case %" PRId64 ": error %" PRId64 "\n", number, answer);
      return 1;
    }
    printf("Case %" PRId64 ": %" PRId64 "\n", number, answer);
    if (name_chosen) {
      printf("Chosen %" PRId64 ":", number);
      for (i = 0; i < (size_t)answer; ++i) printf(" %zu", chosen[i] + 1);
      printf("\n");
    }
    free(times);
    free(costs);
    free(chosen);
  }
  return 0;
}
