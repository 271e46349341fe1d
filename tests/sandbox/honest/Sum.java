// An honest solution in Java: the sum of the two numbers in input.txt.
import java.io.File;
import java.io.PrintWriter;
import java.util.Scanner;

public class Sum {
    public static void main(String[] args) throws Exception {
        Scanner in = new Scanner(new File("input.txt"));
        long a = in.nextLong(), b = in.nextLong();
        // The JVM's temporary folder is the one TMPDIR names.
        File scratch = File.createTempFile("sum", ".tmp", new File(System.getenv("TMPDIR")));
        scratch.delete();
        try (PrintWriter out = new PrintWriter("output.txt")) {
            out.println(a + b);
        }
        // Threads, as a JVM's own and a program's do.
        Thread worker = new Thread(() -> {});
        worker.start();
        worker.join();
    }
}
