-- Top customers by revenue
CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY,
  customer VARCHAR(100) NOT NULL,
  total DECIMAL(10, 2) DEFAULT 0.00
);

SELECT customer, SUM(total) AS revenue
FROM orders o
WHERE o.created_at >= '2024-01-01' AND total > 10
GROUP BY customer
HAVING COUNT(*) > 2
ORDER BY revenue DESC
LIMIT 5; /* done */
