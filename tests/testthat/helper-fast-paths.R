# A harness that compiles the algorithm sources themselves, so that tests can
# call each literal path and each fast path directly, whatever the image
# holds. Each source file goes into a namespace of its own, after every header
# it includes, so that the files' private helpers do not collide.

# Each method's deletion rule for one pass, as the literal path applies it to
# the neighbourhood `n` of a pixel holding 1; the tables must agree with it.
fast_path_rules <- c(
  zhang_suen = "zhang_suen_deletable(n, pass)",
  guo_hall = "guo_hall_deletable(n, pass)",
  lee = "n.p[lee_pass_order[pass]] == 0 && lee_deletable(n)",
  opta = "n.p[opta_pass_order[pass]] == 0 && opta_deletable(n)"
)
# Methods whose rule reads a 4 x 4 window, named by the rule function.
fast_path_window_rules <- c(holt = "holt_deletable", hilditch = "hilditch_deletable")
fast_path_methods <- c(names(fast_path_rules), names(fast_path_window_rules), "k3m")

fast_path_harness <- local({
  harness <- NULL
  function() {
    if (!is.null(harness)) return(harness)
    source_dir <- Sys.getenv("VASKO_SOURCE_DIR", test_path("..", ".."))
    src <- file.path(source_dir, "src")
    skip_if_not(file.exists(file.path(src, "image", "fast_thinning.h")),
                "package sources not available")
    skip_on_cran()
    per_method <- vapply(fast_path_methods, function(m) paste0(sprintf('
      namespace %1$s_harness {
      #include "thinning/%1$s.cpp"
      }
      // [[Rcpp::export]]
      Rcpp::IntegerMatrix %1$s_literal_path(Rcpp::IntegerMatrix image, int max_iter) {
        return %1$s_harness::%1$s_literal(image, max_iter);
      }
      // [[Rcpp::export]]
      Rcpp::IntegerMatrix %1$s_fast_path(Rcpp::IntegerMatrix image, int max_iter) {
        return %1$s_harness::%1$s_fast(image, max_iter);
      }', m), if (m %in% names(fast_path_rules)) sprintf('
      // [[Rcpp::export]]
      Rcpp::LogicalMatrix %1$s_tables() {
        const auto& tables = %1$s_harness::%1$s_tables;
        Rcpp::LogicalMatrix out(256, static_cast<int>(tables.size()));
        for (int pass = 0; pass < out.ncol(); ++pass)
          for (int code = 0; code < 256; ++code) out(code, pass) = tables[pass][code];
        return out;
      }
      // [[Rcpp::export]]
      bool %1$s_rule(Rcpp::IntegerMatrix image, int pass) {
        using namespace %1$s_harness;
        vasko::CheckedImage view(image);
        const vasko::Neighbourhood n = vasko::read_neighbourhood(view, 1, 1);
        return %2$s;
      }', m, fast_path_rules[[m]]) else ""), character(1))
    code <- paste0('
      // [[Rcpp::plugins(cpp17)]]
      #include <algorithm>
      #include <array>
      #include <cmath>
      #include <cstdint>
      #include <functional>
      #include <initializer_list>
      #include <queue>
      #include <limits>
      #include <utility>
      #include <vector>
      #include "binding/routines.h"
      #include "image/fast_thinning.h"
      #include "image/image_matrix.h"
      #include "image/neighbourhood.h"

      // The code the fast path reads for the centre of a 3 x 3 image.
      // [[Rcpp::export]]
      int centre_code(Rcpp::IntegerMatrix image) {
        Rcpp::IntegerMatrix marks(3, 3);
        return vasko::PixelBytes(image, marks).code(4);
      }
      ', paste(per_method, collapse = "\n"), '
      template <typename Rule>
      Rcpp::LogicalMatrix window_lookup_agrees(Rcpp::IntegerMatrix image,
                                               const vasko::WindowTable& table, Rule rule) {
        Rcpp::IntegerMatrix copy = Rcpp::clone(image);
        Rcpp::IntegerMatrix marks(image.nrow(), image.ncol());
        vasko::PixelBytes pixels(copy, marks);
        vasko::flag_window_edges(pixels);
        vasko::CheckedImage view(image);
        const int nrow = image.nrow(), ncol = image.ncol();
        Rcpp::LogicalMatrix out(nrow, ncol);
        for (int c = 1; c <= ncol - 2; ++c)
          for (int r = 1; r <= nrow - 2; ++r)
            out(r, c) = (table.deletable[vasko::window_code(pixels, table, c * nrow + r)] != 0) ==
                        rule(view, r, c);
        return out;
      }
      ', paste(sprintf('
      // The table lookup against the rule for every interior pixel.
      // [[Rcpp::export]]
      Rcpp::LogicalMatrix %1$s_lookup_agrees(Rcpp::IntegerMatrix image) {
        return window_lookup_agrees(image, %1$s_harness::%1$s_table(), %1$s_harness::%2$s);
      }', names(fast_path_window_rules), fast_path_window_rules), collapse = "\n"))
    old <- Sys.getenv("PKG_CPPFLAGS")
    Sys.setenv(PKG_CPPFLAGS = paste0("-I", shQuote(normalizePath(src)), " -DRCPP_DEMANGLER_ENABLED=0"))
    on.exit(Sys.setenv(PKG_CPPFLAGS = old))
    env <- new.env()
    Rcpp::sourceCpp(code = code, env = env, verbose = FALSE, showOutput = FALSE)
    harness <<- env
    env
  }
})

# The 3 x 3 image of a foreground centre whose neighbours P2 ... P9 are the
# bits of `code`, placed by the naming of the neighbourhood (independently of
# the compiled code).
image_of_code <- function(code) {
  bits <- bitwAnd(code, 2^(0:7)) > 0
  positions <- rbind(c(1, 2), c(1, 3), c(2, 3), c(3, 3), c(3, 2), c(3, 1), c(2, 1), c(1, 1))
  img <- matrix(0L, 3, 3)
  img[2, 2] <- 1L
  img[positions[bits, , drop = FALSE]] <- 1L
  img
}

# Random 0/1 images for the identity tests: noise of any density, blobs,
# bars, lines 1 to 3 pixels wide, and solid blocks with a thin margin.
random_binary_image <- function(max_side = 24) {
  nr <- sample.int(max_side, 1); nc <- sample.int(max_side, 1)
  family <- sample(c("noise", "blobs", "bars", "lines", "solid"), 1)
  switch(family,
    lines = {
      m <- matrix(0L, nr, nc)
      for (i in seq_len(sample(1:4, 1))) {
        width <- sample(1:3, 1)
        if (runif(1) < 0.5) {
          r <- sample.int(nr, 1); rows <- r:min(nr, r + width - 1)
          cols <- sort(sample.int(nc, 2, replace = TRUE)); m[rows, cols[1]:cols[2]] <- 1L
        } else if (runif(1) < 0.5) {
          c <- sample.int(nc, 1); cols <- c:min(nc, c + width - 1)
          rows <- sort(sample.int(nr, 2, replace = TRUE)); m[rows[1]:rows[2], cols] <- 1L
        } else {
          # A diagonal, in either direction.
          len <- min(nr, nc); start <- sample.int(len, 1)
          for (d in seq_len(len - start + 1) + start - 1) {
            cc <- if (i %% 2 == 0) d else nc - d + 1
            m[d, max(1, cc - width + 1):cc] <- 1L
          }
        }
      }
      m
    },
    solid = {
      m <- matrix(0L, nr, nc)
      margin <- sample(0:2, 1)
      if (nr > 2 * margin && nc > 2 * margin) {
        m[(margin + 1):(nr - margin), (margin + 1):(nc - margin)] <- 1L
      }
      m
    },
    random_image(nr, nc, family)
  )
}
