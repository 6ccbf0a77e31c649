// What the case stage offers the later ones: integers turned into cases (the
// case and its errors, the grammar's rules, the intake of students, long
// cases, the batches and the framer that makes them).
#pragma once

#include "cases/batch.hpp"
#include "cases/case.hpp"
#include "cases/framer.hpp"
#include "cases/intake.hpp"
#include "cases/layout.hpp"
#include "cases/long_case.hpp"
#include "cases/rules.hpp"
