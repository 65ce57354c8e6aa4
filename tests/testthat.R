library(testthat)
library(vasko)

test_check("vasko")
